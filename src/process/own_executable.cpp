/*
 * Turns the platform's report of the running executable into an absolute path, asking for the
 * working directory only when the report is relative.
 */
#include "process/own_executable.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "base/system_error.h"

namespace velnor {

namespace {

Result<std::string> workingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer was too small, so only that is retried.
    if (errno != ERANGE) return systemError("getwd", "", errno);
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace

Result<std::string> ownExecutablePath() {
  std::string path = reportedExecutablePath();
  if (path.empty()) return Error("cannot find executable path");
  if (path.front() == '/') return path;
  Result<std::string> dir = workingDirectory();
  if (!dir) return dir.error();
  // In /srv, "./app" becomes "/srv/app", while "../app" becomes "/srv/../app".
  if (path.starts_with("./")) path.erase(0, 2);
  return *dir + "/" + path;
}

}  // namespace velnor
