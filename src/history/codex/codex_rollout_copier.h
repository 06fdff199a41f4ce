#pragma once
// The rollout files of the threads an import takes, copied on a thread of
// their own ahead of the rows that name them: the file copies and the
// database rows then run at once, on two processors where there are two. The
// importer takes each thread's result in import order, before it copies that
// thread's rows, so a thread's rollouts are always in place before its rows
// are written, and so before they commit.
//
// The copier stays at most `ahead` threads in front of the importer. A
// deadline or an error that ends the import therefore leaves at most that many
// threads whose rollouts were copied without their rows; they are imported
// with the rest by the next import, which finds their copies present.

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/work_ahead.h"
#include "history/codex/codex_rollout_index.h"
#include "history/codex/codex_threads.h"
#include "history/history_deadline.h"

namespace velnor {

// How far the copier runs ahead of the rows: enough to keep it busy through a
// batch's flush and commit.
inline constexpr std::size_t kCodexRolloutsAhead = 256;
// The threads the copier copies on: one keeps the disk busy beside the rows.
inline constexpr std::size_t kCodexRolloutWorkers = 1;

class CodexRolloutCopier {
 public:
  // Starts copying the rollouts of `threads` (which, like `rollouts`, must
  // outlive the copier) in their order on `workers` threads. With no workers,
  // `ahead` 0, or where no thread can be started, nothing runs ahead: takeNext
  // copies the thread's rollouts itself.
  CodexRolloutCopier(std::string officialHome, std::string isolatedHome, const std::vector<CodexThread>& threads,
                     const CodexRolloutIndex& rollouts, HistoryDeadline deadline, std::size_t workers,
                     std::size_t ahead);

  // The result of copyCodexThreadRollouts for the next thread: the first
  // call gives thread 0's, the next thread 1's, and so on, waiting for it when
  // it is not there yet. An error once every thread has been taken.
  Result<std::string> takeNext();

  // Stops the copying now (a copy under way is finished).
  void stop() { work_.stop(); }

 private:
  Result<std::string> copyThread(std::size_t i) const;

  const std::string officialHome_;
  const std::string isolatedHome_;
  const std::vector<CodexThread>& threads_;
  const CodexRolloutIndex& rollouts_;
  const HistoryDeadline deadline_;
  std::size_t taken_ = 0;
  WorkAhead<Result<std::string>> work_;  // last: stopped before the rest goes
};

}  // namespace velnor
