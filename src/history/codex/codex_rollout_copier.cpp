/*
 * Runs the rollout copies of an import through a work-ahead queue keyed by thread index, and gives
 * each result back in the order of the threads.
 */
#include "history/codex/codex_rollout_copier.h"

#include <utility>

#include "history/codex/codex_thread_key.h"
#include "history/codex/codex_thread_rollouts.h"

namespace velnor {

// The task may run as soon as work_ is built, so the members copyThread reads are set before it.
CodexRolloutCopier::CodexRolloutCopier(std::string officialHome, std::string isolatedHome,
                                       const std::vector<CodexThread>& threads, const CodexRolloutIndex& rollouts,
                                       HistoryDeadline deadline, std::size_t workers, std::size_t ahead)
    : officialHome_(std::move(officialHome)),
      isolatedHome_(std::move(isolatedHome)),
      threads_(threads),
      rollouts_(rollouts),
      deadline_(deadline),
      work_(threads.size(), workers, ahead, [this](std::size_t i) { return copyThread(i); }) {}

Result<std::string> CodexRolloutCopier::copyThread(std::size_t i) const {
  static const std::vector<std::string> kNoRollouts;
  const CodexThread& thread = threads_[i];
  // The index is keyed through codexThreadKey too, so ids differing only in case meet; a thread
  // without files still goes on, with an empty list.
  auto files = rollouts_.find(codexThreadKey(thread.id));
  return copyCodexThreadRollouts(officialHome_, isolatedHome_, files == rollouts_.end() ? kNoRollouts : files->second,
                                 thread, deadline_);
}

Result<std::string> CodexRolloutCopier::takeNext() {
  if (taken_ >= threads_.size()) return Error("codex: no thread left to copy");
  ++taken_;
  return work_.takeNext();
}

}  // namespace velnor
