#include "history/history_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/directory_listing.h"
#include "base/file_descriptor.h"
#include "base/file_faults.h"
#include "base/fs.h"
#include "base/path.h"
#include "history/byte_copy.h"
#include "history/history_clone.h"
#include "history/history_read.h"
#include "history/safe_relative.h"

namespace velnor {

namespace {

// Copies at most kHistoryReadLimit bytes of the open source, seen with size
// `seenSize`, into `out`, asking `check` between the pieces of a long copy.
Status copyOpenSource(int in, const std::string& source, std::int64_t seenSize, int out, const std::string& outName,
                      const CopyCheck& check) {
  if (int injected = injectedFailure(FileStep::Write, outName)) return systemError("write", outName, injected);
  return copyDescriptorBytes(in, out, kHistoryReadLimit, source, outName, seenSize, check);
}

}  // namespace

Result<NewFile> newHistoryFile(const std::string& dir) {
  return NewFile::create(dir, {.prefix = kHistoryTempPrefix, .suffix = TempSuffix::token, .unnamed = true});
}

Result<bool> copyHistoryFile(const std::string& source, const std::string& target,
                             std::optional<HistoryDeadline> deadline) {
  if (deadline) {
    if (Status s = deadline->check(); !s.ok()) return s.error();
  }
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return systemError("lstat", source, errno);
  if (!S_ISREG(st.st_mode) || st.st_size > kHistoryFileLimit) return false;

  if (::lstat(target.c_str(), &st) == 0) return false;
  if (errno != ENOENT) return systemError("lstat", target, errno);

  // No link is followed and a pipe put in the file's place cannot stall the
  // import: the source must still be a regular file.
  auto in = openRegularHistoryFile(source, O_RDONLY, &st);
  if (!in.ok()) return in.error();
  if (std::optional<Result<bool>> cloned = cloneHistoryFile(in->get(), target)) return *cloned;
  auto file = newHistoryFile(dirName(target));
  if (!file.ok()) return file.error();
  CopyCheck check;
  if (deadline) check = [&deadline] { return deadline->check(); };
  if (Status copied = copyOpenSource(in->get(), source, st.st_size, file->fd(), file->name(), check); !copied.ok()) {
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
  if (int injected = injectedFailure(FileStep::Sync, dir)) return systemError("syncfs", dir, injected);
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", dir, errno);
  return syncFileSystem(fd.get(), dir);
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

namespace {

// One directory of the walk: `dir` on the source side, `relative` its path
// below the source root ("" for the root itself).
Status copyTreeDirectory(const std::string& dir, const std::string& relative, const std::string& targetRoot,
                         const HistoryDeadline& deadline) {
  if (Status s = deadline.check(); !s.ok()) return s;
  auto entries = listDirectory(dir);
  if (!entries.ok()) return entries.error();
  for (const DirectoryEntry& entry : *entries) {
    const std::string path = joinPath({dir, entry.name});
    const std::string entryRelative = relative.empty() ? entry.name : relative + "/" + entry.name;
    if (entry.kind == EntryKind::Directory) {
      if (Status s = copyTreeDirectory(path, entryRelative, targetRoot, deadline); !s.ok()) return s;
      continue;
    }
    if (Status s = deadline.check(); !s.ok()) return s;
    if (entry.kind != EntryKind::Regular || !safeRelative(entryRelative)) continue;
    if (auto copied = copyHistoryFile(path, joinPath({targetRoot, entryRelative})); !copied.ok()) {
      return copied.error();
    }
  }
  return {};
}

}  // namespace

Status copyHistoryTree(const std::string& sourceRoot, const std::string& targetRoot, const HistoryDeadline& deadline) {
  struct stat st;
  if (::lstat(sourceRoot.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return systemError("lstat", sourceRoot, errno);
  }
  if (!S_ISDIR(st.st_mode)) return {};
  return copyTreeDirectory(sourceRoot, "", targetRoot, deadline);
}

}  // namespace velnor
