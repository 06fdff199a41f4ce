#include "history/history_copy.h"

#include "base/byte_copy.h"
#include "base/file_clone.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/tree_walk.h"

namespace velnor {

Result<NewFile> newHistoryFile(const std::string& dir) {
  return NewFile::create(dir, {.prefix = kHistoryTempPrefix, .suffix = TempSuffix::token, .unnamed = true});
}

Result<bool> copyHistoryFile(const std::string& source, const std::string& target,
                             std::optional<HistoryDeadline> deadline) {
  if (deadline) {
    if (Status s = deadline->check(); !s.ok()) return s.error();
  }
  Result<FileInfo> seen = lstatPath(source);
  if (!seen.ok()) return seen.error();
  if (!seen->isRegular || seen->size > kHistoryFileLimit) return false;

  Result<std::optional<FileInfo>> there = lstatIfPresent(target);
  if (!there.ok()) return there.error();
  if (*there) return false;

  // No link is followed and a pipe put in the file's place cannot stall the
  // import: the source must still be a regular file.
  Result<RegularFile> in = RegularFile::open(source, RegularFileAccess::read);
  if (!in.ok()) return in.error();
  if (std::optional<Result<bool>> cloned = cloneFileIfAbsent(in->descriptor(), target, kHistoryTempPrefix)) {
    return *cloned;
  }
  Result<NewFile> file = newHistoryFile(dirName(target));
  if (!file.ok()) return file.error();
  CopyCheck check;
  if (deadline) check = [&deadline] { return deadline->check(); };
  if (Status copied =
          copyDescriptorBytes(in->descriptor(), file->fd(), kHistoryReadLimit, source, file->name(), in->size(), check);
      !copied.ok()) {
    return copied.error();
  }
  return publishHistoryCopy(*file, target);
}

Result<bool> publishHistoryCopy(NewFile& file, const std::string& target) {
  // A file closed already was flushed by its owner before it was closed.
  if (!canSyncFileSystem() && file.fd() >= 0) {
    if (Status s = file.sync(); !s.ok()) return s.error();
  }
  return file.publishIfAbsent(target);
}

Status syncHistoryCopies(const std::string& dir) {
  if (!canSyncFileSystem()) return {};
  return syncFileSystemAt(dir);
}

void BackgroundHistorySync::start() {
  flush_.reset();  // a flush not waited for is waited for now
  result_ = {};
  if (!canSyncFileSystem()) return;  // each copy was flushed before it was published
  flush_.emplace(1, workers_, 1, [this](std::size_t) { return syncHistoryCopies(dir_); });
}

Status BackgroundHistorySync::wait() {
  if (flush_) {
    result_ = flush_->takeNext();
    flush_.reset();
  }
  return result_;
}

Status copyHistoryTree(const std::string& sourceRoot, const std::string& targetRoot, const HistoryDeadline& deadline) {
  return walkTree(sourceRoot, [&](const TreeEntry& entry) -> Status {
    if (Status s = deadline.check(); !s.ok()) return s;
    if (entry.kind != EntryKind::Regular || !safeRelative(entry.relative)) return {};
    Result<bool> copied = copyHistoryFile(entry.path, joinPath({targetRoot, entry.relative}));
    return copied.status();
  });
}

}  // namespace velnor
