/*
 * Walks a tree by recursion: walkTree checks the root, then walkDirectory visits a directory,
 * lists it and calls itself for each subdirectory. Listing comes after the visit, so it shows what
 * the visit changed there. The first error ends every level at once.
 */
#include "base/tree_walk.h"

#include <vector>

#include "base/fs.h"
#include "base/path.h"

namespace velnor {

namespace {

Status walkDirectory(const TreeEntry& dir, const std::function<Status(const TreeEntry&)>& visit,
                     const TreeWalkOptions& options) {
  if (Status s = visit(dir); !s.ok()) return s;
  Result<std::vector<DirectoryEntry>> entries = listDirectory(dir.path);
  if (!entries.ok()) {
    // The vanished directory itself has already been visited; only its entries are skipped.
    if (options.passOverVanished && entries.error().is(errNotExist)) return {};
    return entries.error();
  }
  for (DirectoryEntry& entry : *entries) {
    // Children of the root take their bare name, "a" and not "/a".
    TreeEntry child{joinPath({dir.path, entry.name}),
                    dir.relative.empty() ? entry.name : dir.relative + "/" + entry.name, entry.kind};
    // walkDirectory visits the child itself, so no directory is visited twice.
    Status s = child.kind == EntryKind::Directory ? walkDirectory(child, visit, options) : visit(child);
    if (!s.ok()) return s;
  }
  return {};
}

}  // namespace

Status walkTree(const std::string& root, const std::function<Status(const TreeEntry&)>& visit,
                const TreeWalkOptions& options) {
  Result<FileInfo> info = lstatPath(root);
  if (!info.ok()) {
    if (info.error().is(errNotExist)) return {};
    return info.error();
  }
  if (!info->isDir) return {};
  return walkDirectory(TreeEntry{root, "", EntryKind::Directory}, visit, options);
}

}  // namespace velnor
