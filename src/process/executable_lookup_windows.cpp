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

// True when `path` (links followed) exists and is not a directory: Windows has
// no execute bit, a file with a PATHEXT extension is a program.
bool isProgramFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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
      if (suffix.empty()) continue;
      const std::string candidate = dir + (endsWithSeparator ? "" : "/") + std::string(name) + suffix;
      if (!isProgramFile(candidate)) continue;
      if (!absolutePath(dir)) return std::nullopt;
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace velnor
