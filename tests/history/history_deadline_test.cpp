/*
 * Checks the import's time budget on a clock moved by hand, which lets the edge be tested to the
 * nanosecond, and once on the default clock. Up to and including its moment check() is ok; after
 * it, check() returns errHistoryDeadline.
 */
#include "history/history_deadline.h"

#include <gtest/gtest.h>

#include "history/test_clock.h"

namespace velnor {
namespace {

using namespace std::chrono_literals;

TEST(HistoryDeadline, PassesOnlyStrictlyAfterItsMoment) {
  support::ManualClock clock;
  HistoryDeadline deadline = HistoryDeadline::after(HistoryDeadline::kImportBudget, clock);
  EXPECT_EQ(deadline.at() - clock.now(), 8'000'000'000ns);
  EXPECT_TRUE(deadline.check().ok());

  clock.advance(8s);
  EXPECT_TRUE(deadline.check().ok()) << "the deadline itself has not passed yet";

  clock.advance(1ns);
  Status late = deadline.check();
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(late.error().is(errHistoryDeadline));
  EXPECT_EQ(late.error().text(), "history import time budget spent");
  // Wrapping adds context to the text but keeps the identity, so a caller further up can still
  // tell a spent budget from a real failure.
  EXPECT_TRUE(Error::wrap("copy x", late.error()).is(errHistoryDeadline));
  EXPECT_FALSE(Error("history import time budget spent").is(errHistoryDeadline))
      << "recognised by identity, not by text";
}

TEST(HistoryDeadline, CopiesShareTheMoment) {
  support::ManualClock clock;
  HistoryDeadline deadline = HistoryDeadline::after(1s, clock);
  HistoryDeadline copy = deadline;
  clock.advance(2s);
  EXPECT_FALSE(copy.check().ok());
  EXPECT_FALSE(deadline.check().ok());
}

TEST(HistoryDeadline, MonotonicClockDefault) {
  EXPECT_TRUE(HistoryDeadline::after(HistoryDeadline::kImportBudget).check().ok());
  // A negative duration puts the moment in the past.
  EXPECT_FALSE(HistoryDeadline::after(-1ms).check().ok());
}

}  // namespace
}  // namespace velnor
