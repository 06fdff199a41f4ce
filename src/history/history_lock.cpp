/*
 * Opens the lock file, making its directory only when the first open finds it missing, then polls
 * a non-blocking flock until it succeeds, fails or the deadline passes. The lock belongs to the
 * open file, so the returned object holds it as long as it owns the descriptor.
 */
#include "history/history_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "base/fs.h"
#include "base/path.h"
#include "base/system_error.h"

namespace velnor {

namespace {

// How often a waiting import asks again: short against the import's budget,
// long enough not to busy the processor.
constexpr std::chrono::milliseconds kRetryInterval{20};

int openLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

}  // namespace

Result<std::optional<HistoryImportLock>> HistoryImportLock::take(const std::string& path,
                                                                 const HistoryDeadline& deadline) {
  FileDescriptor file(openLockFile(path));
  if (!file.valid() && errno == ENOENT) {
    if (Status made = makeDirs(dirName(path), 0700); !made.ok()) return made.error();
    file = FileDescriptor(openLockFile(path));
  }
  if (!file.valid()) return systemError("open", path, errno);
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
      return std::optional<HistoryImportLock>(HistoryImportLock(std::move(file)));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return systemError("flock", path, errno);
    // Checked only after a failed try: a free lock is taken even when the time is already spent.
    if (!deadline.check().ok()) return std::optional<HistoryImportLock>();
    std::this_thread::sleep_for(kRetryInterval);
  }
}

}  // namespace velnor
