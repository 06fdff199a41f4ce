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

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_threads.h"
#include "history/history_deadline.h"

namespace velnor {

// How far the copier runs ahead of the rows: enough to keep it busy through a
// batch's flush and commit.
inline constexpr std::size_t kCodexRolloutsAhead = 256;

class CodexRolloutCopier {
 public:
  // Starts copying the rollouts of `threads` (which, like `rollouts`, must
  // outlive the copier) in their order. With `ahead` 0, or a deadline on a
  // test clock (which need not be read from two threads), or where no thread
  // can be started, nothing runs ahead: take copies the thread's rollouts
  // itself.
  CodexRolloutCopier(std::string officialHome, std::string isolatedHome, const std::vector<CodexThread>& threads,
                     const CodexRolloutIndex& rollouts, HistoryDeadline deadline, std::size_t ahead);
  // Stops the copying (a copy under way is finished) and waits for it.
  ~CodexRolloutCopier();
  CodexRolloutCopier(const CodexRolloutCopier&) = delete;
  CodexRolloutCopier& operator=(const CodexRolloutCopier&) = delete;

  // The result of copyCodexThreadRollouts for the next thread: the first
  // call gives thread 0's, the next thread 1's, and so on. Waits for it when
  // it is not there yet. Once the deadline has stopped the copying, every
  // later thread gives the deadline error.
  Result<std::string> takeNext();

 private:
  Result<std::string> copyThread(std::size_t i) const;
  void run();

  const std::string officialHome_;
  const std::string isolatedHome_;
  const std::vector<CodexThread>& threads_;
  const CodexRolloutIndex& rollouts_;
  const HistoryDeadline deadline_;
  const std::size_t ahead_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Result<std::string>> done_;  // copied, not taken yet, in order
  std::size_t taken_ = 0;                 // results taken so far
  bool stopping_ = false;                 // asked to stop by the destructor
  bool finished_ = false;                 // the copying thread has ended
  std::thread worker_;
};

}  // namespace velnor
