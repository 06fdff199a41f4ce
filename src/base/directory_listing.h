#pragma once
// Sorted directory listings that do not follow symbolic links.

#include <string>
#include <vector>

#include "base/error.h"

namespace velnor {

// The kind of a directory entry itself: a symbolic link is a link, whatever it
// points to.
enum class EntryKind { Regular, Directory, SymbolicLink, Other };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
};

// The entries of `dir` without "." and "..", in ascending byte order of their
// names. The directory is read whole and closed before this returns, so a walk
// over a deep tree holds no descriptor while it descends. A missing directory
// gives an errNotExist error.
Result<std::vector<DirectoryEntry>> listDirectory(const std::string& dir);

// The entries of `dir` without "." and "..", in the order the system gives
// them (directory_listing_posix.cpp, directory_listing_windows.cpp). On
// Windows a reparse point that names another file is a symbolic link.
Result<std::vector<DirectoryEntry>> readDirectoryEntries(const std::string& dir);

}  // namespace velnor
