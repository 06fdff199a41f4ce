#include "history/codex/codex_rollout_copier.h"

#include <system_error>
#include <utility>

#include "history/codex/codex_thread_key.h"

namespace velnor {

CodexRolloutCopier::CodexRolloutCopier(std::string officialHome, std::string isolatedHome,
                                       const std::vector<CodexThread>& threads, const CodexRolloutIndex& rollouts,
                                       HistoryDeadline deadline, std::size_t ahead)
    : officialHome_(std::move(officialHome)),
      isolatedHome_(std::move(isolatedHome)),
      threads_(threads),
      rollouts_(rollouts),
      deadline_(deadline),
      ahead_(ahead) {
  if (ahead_ == 0 || !deadline_.monotonicMoment() || threads_.empty()) return;
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process at its limit): take copies each
    // thread's rollouts itself.
  }
}

CodexRolloutCopier::~CodexRolloutCopier() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

Result<std::string> CodexRolloutCopier::copyThread(std::size_t i) const {
  static const std::vector<std::string> kNoRollouts;
  const CodexThread& thread = threads_[i];
  auto files = rollouts_.find(codexThreadKey(thread.id));
  return copyCodexThreadRollouts(officialHome_, isolatedHome_, files == rollouts_.end() ? kNoRollouts : files->second,
                                 thread, deadline_);
}

void CodexRolloutCopier::run() {
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || i < taken_ + ahead_; });
      if (stopping_) break;
    }
    Result<std::string> copied = copyThread(i);
    const bool deadlinePassed = !copied.ok() && copied.error().is(errHistoryDeadline);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back(std::move(copied));
    }
    changed_.notify_all();
    if (deadlinePassed) break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

Result<std::string> CodexRolloutCopier::takeNext() {
  if (taken_ >= threads_.size()) return Error("codex: no thread left to copy");
  if (!worker_.joinable()) return copyThread(taken_++);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !done_.empty() || finished_; });
  if (done_.empty()) return Error(errHistoryDeadline);
  Result<std::string> result = std::move(done_.front());
  done_.pop_front();
  ++taken_;
  lock.unlock();
  changed_.notify_all();
  return result;
}

}  // namespace velnor
