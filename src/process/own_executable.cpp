/*
 * Makes the platform's reported executable path absolute, asking for the working directory only
 * when the report is relative.
 */
#include "process/own_executable.h"

#include "base/environment.h"
#include "base/path.h"

namespace velnor {

Result<std::string> ownExecutablePath() {
  std::string path = reportedExecutablePath();
  if (path.empty()) return Error("cannot find executable path");
  if (absolutePath(path)) return path;
  Result<std::string> dir = workingDirectory();
  if (!dir) return dir.error();
  // "./app" in "/home/u" becomes "/home/u/app".
  if (path.starts_with("./")) path.erase(0, 2);
  return *dir + "/" + path;
}

}  // namespace velnor
