#pragma once
// The time limit of one desktop history import. The import starts no further
// work once its deadline has passed; work already started runs to its end.
// A deadline is a small value, set once per import and passed by value.

#include <chrono>
#include <optional>

#include "base/error.h"

namespace velnor {

// The one error that `HistoryDeadline::check` returns once the deadline has
// passed. Importers recognise it with `error.is(errHistoryDeadline)`, through
// any wrapping; its text is "history import time budget spent".
extern const Sentinel errHistoryDeadline;

// Where a deadline reads the current time. The program uses the monotonic
// clock (`monotonicHistoryClock`); tests pass a clock of their own to make the
// deadline pass at a chosen point of an import without sleeping.
class HistoryClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~HistoryClock() = default;
  virtual TimePoint now() const = 0;
};

// The system's monotonic clock. Lives for the whole program.
const HistoryClock& monotonicHistoryClock();

class HistoryDeadline {
 public:
  using TimePoint = HistoryClock::TimePoint;

  // The budget of one import: 8 seconds.
  static constexpr std::chrono::nanoseconds kImportBudget{8'000'000'000};

  // The deadline `budget` after the clock's current time. The clock must
  // outlive the deadline and every copy of it.
  static HistoryDeadline after(std::chrono::nanoseconds budget, const HistoryClock& clock = monotonicHistoryClock());

  HistoryDeadline(TimePoint at, const HistoryClock& clock = monotonicHistoryClock()) : at_(at), clock_(&clock) {}

  // No error up to and including the deadline itself; errHistoryDeadline once
  // the clock reads strictly later.
  Status check() const;

  TimePoint at() const { return at_; }

  // The deadline as a moment of the system's monotonic clock, for work that
  // is stopped by that clock outside `check` (an SQLite statement); none for a
  // deadline on a test clock, whose moments are no such readings.
  std::optional<TimePoint> monotonicMoment() const;

 private:
  TimePoint at_;
  const HistoryClock* clock_;
};

}  // namespace velnor
