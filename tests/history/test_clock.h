#pragma once
// Clocks that make a history deadline pass exactly where a test wants it.
// Both may be read from several threads at once, as an import's workers do.

#include <atomic>
#include <functional>

#include "history/history_deadline.h"

namespace velnor::support {

// Reads whatever the test set last.
class ManualClock final : public HistoryClock {
 public:
  TimePoint now() const override { return now_.load(); }
  void set(TimePoint t) { now_.store(t); }
  void advance(std::chrono::nanoseconds d) { now_.store(now_.load() + d); }

 private:
  std::atomic<TimePoint> now_{TimePoint(std::chrono::seconds(1000))};
};

// Reads before the deadline until `passed` answers true, then after it: the
// deadline passes at the first check that sees the condition. `passed` is
// asked on every thread that checks the deadline, so it must be safe to call
// from several at once (a look at a file, an atomic counter).
class ConditionClock final : public HistoryClock {
 public:
  explicit ConditionClock(std::function<bool()> passed) : passed_(std::move(passed)) {}
  TimePoint now() const override { return passed_() ? kLate : kEarly; }
  HistoryDeadline deadline() const { return HistoryDeadline(kDeadline, *this); }

 private:
  static constexpr TimePoint kDeadline{std::chrono::seconds(100)};
  static constexpr TimePoint kEarly{std::chrono::seconds(1)};
  static constexpr TimePoint kLate{std::chrono::seconds(200)};
  std::function<bool()> passed_;
};

}  // namespace velnor::support
