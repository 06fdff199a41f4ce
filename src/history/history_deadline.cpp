/*
 * Turns a time budget into one fixed moment on a clock and tells, whenever asked, whether that
 * clock has gone past it.
 */
#include "history/history_deadline.h"

namespace velnor {

const Sentinel errHistoryDeadline{"history import time budget spent"};

namespace {

class MonotonicClock final : public HistoryClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const HistoryClock& monotonicHistoryClock() {
  static const MonotonicClock clock;
  return clock;
}

HistoryDeadline HistoryDeadline::after(std::chrono::nanoseconds budget, const HistoryClock& clock) {
  return HistoryDeadline(clock.now() + budget, clock);
}

std::optional<HistoryDeadline::TimePoint> HistoryDeadline::monotonicMoment() const {
  // Clocks are compared by address, which works because monotonicHistoryClock returns the same
  // static object on every call.
  if (clock_ != &monotonicHistoryClock()) return std::nullopt;
  return at_;
}

Status HistoryDeadline::check() const {
  if (clock_->now() > at_) return Error(errHistoryDeadline);
  return {};
}

}  // namespace velnor
