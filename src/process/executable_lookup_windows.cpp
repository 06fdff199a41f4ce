// Windows: PATH entries separated by ";", each name tried with the extensions
// of PATHEXT.
#include <windows.h>

#include <vector>

#include "base/environment.h"
#include "base/path.h"
#include "base/win32.h"
#include "process/executable_lookup.h"

namespace velnor {

namespace {

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

// The name under which `dir` holds `name` (whose letter case may differ, as
// Windows matches names), when it is there and not a directory: Windows has
// no execute bit, a file with a PATHEXT extension is a program.
std::optional<std::string> programIn(const std::string& dir, const std::string& name) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(widen(dir + "/" + name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(search);
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return narrow(found.cFileName);
}

}  // namespace

std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath) {
  if (searchPath.empty()) return std::nullopt;
  std::string extensions = environmentVariable("PATHEXT").value_or("");
  if (extensions.empty()) extensions = ".COM;.EXE;.BAT;.CMD";
  const std::vector<std::string> suffixes = splitList(extensions);
  for (const std::string& entry : splitList(searchPath)) {
    const std::string dir = entry.empty() ? std::string(".") : entry;
    const bool endsWithSeparator = dir.ends_with('/') || dir.ends_with('\\');
    for (const std::string& suffix : suffixes) {
      // A pattern character would match other names.
      if (suffix.empty() || suffix.find_first_of("*?") != std::string::npos) continue;
      const std::optional<std::string> found = programIn(dir, std::string(name) + suffix);
      if (!found) continue;
      if (!absolutePath(dir)) return std::nullopt;
      return dir + (endsWithSeparator ? "" : "/") + *found;
    }
  }
  return std::nullopt;
}

}  // namespace velnor
