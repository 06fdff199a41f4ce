#pragma once
// Clocks that make a history deadline pass exactly where a test wants it.

#include <functional>

#include "history/history_deadline.h"

namespace velnor::support {

// Reads whatever the test set last.
class ManualClock final : public HistoryClock {
 public:
  TimePoint now() const override { return now_; }
  void set(TimePoint t) { now_ = t; }
  void advance(std::chrono::nanoseconds d) { now_ += d; }

 private:
  TimePoint now_{std::chrono::seconds(1000)};
};

// Reads before the deadline until `passed` answers true, then after it: the
// deadline passes at the first check that sees the condition.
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
