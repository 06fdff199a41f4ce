#include "history/codex/codex_rollout_copier.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/test_clock.h"
#include "support/codex_home.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::codexRolloutName;
using support::codexRolloutText;
using support::TempDir;
using support::writeFile;

std::string threadId(int n) { return support::codexThreadId(n); }

// An official home whose threads 0..count-1 each have one rollout, except
// those given in `missing` (listed, with no file).
struct Home {
  explicit Home(int count, const std::vector<int>& missing = {}) {
    for (int n = 0; n < count; ++n) {
      const std::string id = threadId(n);
      const std::string relative = "sessions/2025/06/01/" + codexRolloutName(id);
      threads.push_back({id, "openai", official + "/" + relative});
      if (std::find(missing.begin(), missing.end(), n) == missing.end()) {
        writeFile(official + "/" + relative, codexRolloutText(id, "openai", 500));
      }
    }
    Result<CodexRolloutIndex> index = codexRolloutFiles(official);
    EXPECT_TRUE(index.ok());
    if (index.ok()) rollouts = std::move(*index);
  }

  // The rollouts published in the isolated home so far.
  int copied() const { return static_cast<int>(support::listDir(isolated + "/sessions/2025/06/01").size()); }

  TempDir tmp;
  const std::string official = tmp.join("official");
  const std::string isolated = tmp.join("isolated");
  std::vector<CodexThread> threads;
  CodexRolloutIndex rollouts;
};

HistoryDeadline farDeadline() { return HistoryDeadline::after(std::chrono::hours(1)); }

// Waits up to 10 s for `count` copies; gives how many there are then.
int waitForCopies(const Home& home, int count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (home.copied() < count && std::chrono::steady_clock::now() < until) ::usleep(1000);
  return home.copied();
}

// Each thread's result comes back in import order, its own error with it,
// whether the rollouts are copied ahead or by the taker.
TEST(CodexRolloutCopier, GivesEachThreadsResultInOrder) {
  for (std::size_t ahead : {std::size_t{0}, std::size_t{1}, kCodexRolloutsAhead}) {
    SCOPED_TRACE("ahead " + std::to_string(ahead));
    Home home(5, {2});
    home.threads[3].rollout = "/elsewhere/" + codexRolloutName(threadId(3));
    CodexRolloutCopier copier(home.official, home.isolated, home.threads, home.rollouts, farDeadline(),
                              kCodexRolloutWorkers, ahead);
    const std::vector<std::string> expected = {"", "", "rollout file not found", "rollout is outside the Codex home",
                                               ""};
    for (int n = 0; n < 5; ++n) {
      Result<std::string> result = copier.takeNext();
      if (expected[n].empty()) {
        ASSERT_TRUE(result.ok()) << n << ": " << result.error().text();
        EXPECT_EQ(*result, "sessions/2025/06/01/" + codexRolloutName(threadId(n))) << n;
      } else {
        ASSERT_FALSE(result.ok()) << n;
        EXPECT_EQ(result.error().text(), expected[n]) << n;
      }
    }
    EXPECT_EQ(home.copied(), 3);
    EXPECT_FALSE(copier.takeNext().ok()) << "a result past the last thread";
  }
}

// The copies never run more than `ahead` threads in front of what was taken,
// and a copier that goes with results untaken stops without waiting for them.
TEST(CodexRolloutCopier, StaysAtMostAheadThreadsInFront) {
  Home home(20);
  {
    CodexRolloutCopier copier(home.official, home.isolated, home.threads, home.rollouts, farDeadline(),
                              kCodexRolloutWorkers, 3);
    ASSERT_EQ(waitForCopies(home, 3), 3);
    ::usleep(100'000);
    EXPECT_EQ(home.copied(), 3) << "ran further ahead than 3 threads";
    ASSERT_TRUE(copier.takeNext().ok());
    ASSERT_TRUE(copier.takeNext().ok());
    EXPECT_EQ(waitForCopies(home, 5), 5);
    ::usleep(100'000);
    EXPECT_EQ(home.copied(), 5);
  }
  EXPECT_EQ(home.copied(), 5) << "copied on after the copier was gone";
}

// A passed deadline stops the copying: the thread met there and every later
// one give the deadline's error.
TEST(CodexRolloutCopier, StopsAtTheDeadline) {
  for (std::size_t ahead : {std::size_t{0}, kCodexRolloutsAhead}) {
    SCOPED_TRACE("ahead " + std::to_string(ahead));
    Home home(4);
    const HistoryDeadline passed = HistoryDeadline::after(-std::chrono::seconds(1));
    CodexRolloutCopier copier(home.official, home.isolated, home.threads, home.rollouts, passed, kCodexRolloutWorkers,
                              ahead);
    for (int n = 0; n < 4; ++n) {
      Result<std::string> result = copier.takeNext();
      ASSERT_FALSE(result.ok()) << n;
      EXPECT_TRUE(result.error().is(errHistoryDeadline)) << n << ": " << result.error().text();
    }
    EXPECT_EQ(home.copied(), 0);
  }
}

// Without workers nothing runs ahead: the deadline is read only by the
// taker, so a clock that counts its readings sees them in the import's order.
TEST(CodexRolloutCopier, CopiesOnTheTakersThreadWithoutWorkers) {
  Home home(3);
  support::ConditionClock clock([] { return false; });
  CodexRolloutCopier copier(home.official, home.isolated, home.threads, home.rollouts, clock.deadline(), 0,
                            kCodexRolloutsAhead);
  ::usleep(50'000);
  EXPECT_EQ(home.copied(), 0);
  ASSERT_TRUE(copier.takeNext().ok());
  EXPECT_EQ(home.copied(), 1);
}

}  // namespace
}  // namespace velnor
