#pragma once
// A walk over a tree of the file system that never follows a symbolic link:
// a link is an entry of its own kind, and nothing below it is visited.

#include <functional>
#include <string>

#include "base/directory_listing.h"
#include "base/error.h"

namespace velnor {

struct TreeEntry {
  std::string path;      // the entry's full path
  std::string relative;  // its path below the root, "/"-separated; "" for the root itself
  EntryKind kind = EntryKind::Other;
};

struct TreeWalkOptions {
  // A directory that is gone by the time it is listed is passed over, instead
  // of stopping the walk with its errNotExist error.
  bool passOverVanished = false;
};

// Walks the tree below `root` depth first, each directory's entries in
// ascending byte order of their names, starting with the root itself.
// `visit` is asked for every entry, a directory before the entries it holds;
// an error it gives stops the walk with that error. A directory that cannot
// be listed stops the walk with the listing's error (but see
// TreeWalkOptions). A missing root, or one that is not a directory (a
// symbolic link to one included), walks nothing and is no error; a root whose
// status cannot be read is that error.
Status walkTree(const std::string& root, const std::function<Status(const TreeEntry&)>& visit,
                const TreeWalkOptions& options = {});

}  // namespace velnor
