#pragma once
// Work done ahead of the one who takes it, on threads of its own: the result
// of item i is made by make(i) on one of `workers` threads (worker w makes
// items w, w + workers, ...), never more than `ahead` items beyond the last one
// taken, and the taker takes the results in item order. It thus decides, notes
// and commits in the same order as when it makes each result itself, while the
// making runs on every processor there is. The program's one way to work on
// threads besides the wizard's server: the history import prepares its items
// with it, and flushes in the background with a one-item work.
//
// With no workers, or where no thread can be started, nothing runs ahead: each
// result is made when it is taken, on the taker's thread. The caller chooses
// the number of workers; a test may choose none to have every result made in
// the taker's order.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace velnor {

template <class T>
class WorkAhead {
 public:
  // `make` must be safe to call from `workers` threads at once, and outlive
  // this object.
  WorkAhead(std::size_t count, std::size_t workers, std::size_t ahead, std::function<T(std::size_t)> make)
      : count_(count), workers_(workers), ahead_(ahead), make_(std::move(make)) {
    if (workers_ == 0 || ahead_ == 0 || count_ == 0) return;
    try {
      for (std::size_t w = 0; w < workers_; ++w) threads_.emplace_back([this, w] { run(w); });
    } catch (const std::system_error&) {
      // Every worker makes its own share: with one missing its items would
      // never come, so the taker makes them all.
      stop();
    }
  }

  ~WorkAhead() { stop(); }

  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // Stops the workers (a result being made is finished, no other is begun)
  // and waits for them; results not taken are dropped. A later takeNext
  // makes its result itself.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    done_.clear();
  }

  // The next item's result: the first call gives item 0's, the next item
  // 1's, and so on, waiting for it when it is not made yet. Only as many calls
  // as there are items.
  T takeNext() {
    if (threads_.empty()) return make_(taken_++);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(taken_) != 0; });
    auto made = done_.find(taken_);
    T result = std::move(made->second);
    done_.erase(made);
    ++taken_;
    lock.unlock();
    changed_.notify_all();
    return result;
  }

 private:
  void run(std::size_t first) {
    for (std::size_t i = first; i < count_; i += workers_) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || i < taken_ + ahead_; });
        if (stopping_) return;
      }
      T made = make_(i);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.emplace(i, std::move(made));
      }
      changed_.notify_all();
    }
  }

  const std::size_t count_;
  const std::size_t workers_;
  const std::size_t ahead_;
  const std::function<T(std::size_t)> make_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, T> done_;  // made and not taken yet, by item
  std::size_t taken_ = 0;          // results taken so far
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velnor
