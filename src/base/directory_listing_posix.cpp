// POSIX: readdir, with the entry type asked for where the file system leaves it out.
#include "base/directory_listing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

#include "base/system_error.h"

namespace velnor {

namespace {

// The unique_ptr calls this only for a non-null stream, so a failed opendir closes nothing and
// each later return closes the directory.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirCloser>;

EntryKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::SymbolicLink;
  return EntryKind::Other;
}

EntryKind kindOfEntry(DIR* dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::Regular;
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
      return EntryKind::SymbolicLink;
    case DT_UNKNOWN: {
      // Some file systems leave the type out of the entry; ask for it.
      struct stat st;
      // The name is looked up relative to the open directory, so no path has to be joined. Without
      // AT_SYMLINK_NOFOLLOW a link would be reported as its target. An entry that cannot be
      // examined, for example one removed meanwhile, becomes Other and does not fail the listing.
      if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
      return kindOfMode(st.st_mode);
    }
    default:
      return EntryKind::Other;
  }
}

}  // namespace

Result<std::vector<DirectoryEntry>> readDirectoryEntries(const std::string& dir) {
  DirectoryHandle handle(::opendir(dir.c_str()));
  if (!handle) return systemError("open", dir, errno);
  std::vector<DirectoryEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end. An
    // errno left by an earlier call, such as the fstatat in kindOfEntry, would otherwise look like
    // a read error.
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return systemError("readdir", dir, errno);
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), kindOfEntry(handle.get(), *entry)});
  }
  return entries;
}

}  // namespace velnor
