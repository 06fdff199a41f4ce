#pragma once
// The import's file copies into an isolated profile. They only read the
// source side and never replace or change anything that already exists on the
// target side: every file is written as a new file (base/new_file.h) and
// published by a hard link.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/new_file.h"
#include "base/work_ahead.h"
#include "history/history_deadline.h"

namespace velnor {

// Prefix of the import's temporary file names.
inline constexpr std::string_view kHistoryTempPrefix = ".velnor-history-";

// A new file for the isolated profile in `dir` (made 0700 when missing), to be
// published with publishIfAbsent: unnamed where the system allows it, else
// ".velnor-history-<token>".
Result<NewFile> newHistoryFile(const std::string& dir);

// Publishes a finished copy at `target` if nothing is there (NewFile::
// publishIfAbsent). Where the file system cannot be flushed at once, the copy
// is first flushed by itself (unless it is closed already, which its owner
// does only after flushing it), so that syncHistoryCopies has nothing left to do.
Result<bool> publishHistoryCopy(NewFile& file, const std::string& target);

// Puts every copy published so far into the isolated profile below `dir` (an
// existing directory) on stable storage: called before a database commit or a
// record that names the copies, which must never outlive them after a power
// cut. One flush of the file system where the system has one, else nothing is
// left to do.
Status syncHistoryCopies(const std::string& dir);

// syncHistoryCopies run on a thread of its own (a one-item WorkAhead), so
// that the import goes on copying while the disk writes what came before. One
// flush at a time: start begins one, covering every copy published before the
// call; wait gives its result. With no worker, or where no thread can be
// started, the flush runs within wait.
class BackgroundHistorySync {
 public:
  explicit BackgroundHistorySync(std::string dir, std::size_t workers = 1) : dir_(std::move(dir)), workers_(workers) {}
  BackgroundHistorySync(const BackgroundHistorySync&) = delete;
  BackgroundHistorySync& operator=(const BackgroundHistorySync&) = delete;

  // Begins a flush, after waiting for one begun before.
  void start();
  // The result of the flush begun last, once it has ended.
  Status wait();

 private:
  std::string dir_;
  std::size_t workers_;
  Status result_;
  std::optional<WorkAhead<Status>> flush_;  // last: waited for before the rest goes
};

// Files larger than this (512 MiB) are not copied.
inline constexpr std::int64_t kHistoryFileLimit = 536'870'912;
// At most this many bytes (the limit and one) are read from any source, so a
// file that grows while it is copied is cut there.
inline constexpr std::int64_t kHistoryReadLimit = kHistoryFileLimit + 1;

// Copies the regular file `source` to `target` unless something already stands
// at `target`. Gives true when the copy was published; false, without an error,
// when the source is no regular file (links, pipes, devices...), is larger than
// kHistoryFileLimit, or when `target` exists in any form, also when another
// writer creates it meanwhile. Missing parents of `target` are made 0700; the
// copy has mode 0600. Where the system clones files the copy is a clone
// (base/file_clone.h), else its bytes are copied. The temporary file is gone on
// every way out. With a deadline, it is checked before the copy begins and
// after every kCopyCheckBytes copied (byte_copy.h); its error ends the copy,
// which leaves nothing at `target`.
Result<bool> copyHistoryFile(const std::string& source, const std::string& target,
                             std::optional<HistoryDeadline> deadline = std::nullopt);

// Copies every regular file of the tree below `sourceRoot` to the same relative
// place below `targetRoot` with copyHistoryFile, depth first in ascending byte
// order of names, never following symbolic links. Links, pipes, sockets and
// devices are passed over, and an empty directory leaves nothing behind. A
// missing root, or one that is not a directory, copies nothing and is no error.
// Checks the deadline before every entry, the root included, and stops with
// its error once it has passed; stops likewise at the first directory that
// cannot be listed or file that fails to copy. Files copied so far stay.
Status copyHistoryTree(const std::string& sourceRoot, const std::string& targetRoot, const HistoryDeadline& deadline);

}  // namespace velnor
