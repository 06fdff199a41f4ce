// POSIX: PATH entries separated by ":", the file itself executable by the user.
#include "process/executable_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velnor {

namespace {

// True when `path` (links followed) exists, is not a directory and the effective
// user may execute it.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath) {
  // An unset or empty PATH has no entries at all.
  if (searchPath.empty()) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = searchPath.find(':', start);
    std::string_view dir = searchPath.substr(start, end == std::string_view::npos ? end : end - start);
    if (dir.empty()) dir = ".";
    // The path is started exactly as it was checked: cleaning "link/.." away as
    // text would name a different file than the one the system resolved.
    const std::string candidate = std::string(dir) + (dir.ends_with('/') ? "" : "/") + std::string(name);
    if (isExecutableFile(candidate)) {
      if (!dir.starts_with('/')) return std::nullopt;
      return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace velnor
