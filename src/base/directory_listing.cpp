/*
 * Takes the system's entries in whatever order they come and sorts them by name, passing a failed
 * read on unsorted.
 */
#include "base/directory_listing.h"

#include <algorithm>

namespace velnor {

Result<std::vector<DirectoryEntry>> listDirectory(const std::string& dir) {
  Result<std::vector<DirectoryEntry>> entries = readDirectoryEntries(dir);
  if (!entries) return entries;
  std::sort(entries->begin(), entries->end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace velnor
