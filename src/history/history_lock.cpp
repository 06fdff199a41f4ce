#include "history/history_lock.h"

#include <thread>

namespace velnor {

namespace {

// How often a waiting import asks again: short against the import's budget,
// long enough not to busy the processor.
constexpr std::chrono::milliseconds kRetryInterval{20};

}  // namespace

Result<std::optional<HistoryImportLock>> HistoryImportLock::take(const std::string& path,
                                                                 const HistoryDeadline& deadline) {
  Result<LockFile> file = LockFile::open(path);
  if (!file.ok()) return file.error();
  for (;;) {
    Result<bool> taken = file->tryLock();
    if (!taken.ok()) return taken.error();
    if (*taken) return std::optional<HistoryImportLock>(HistoryImportLock(std::move(*file)));
    if (!deadline.check().ok()) return std::optional<HistoryImportLock>();
    std::this_thread::sleep_for(kRetryInterval);
  }
}

}  // namespace velnor
