#include "base/work_ahead.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velnor {
namespace {

// Waits up to 10 s for `count` to reach `want`; gives what it is then.
int waitFor(const std::atomic<int>& count, int want) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count.load() < want && std::chrono::steady_clock::now() < until) ::usleep(1000);
  return count.load();
}

// Results come back in item order however the workers finish them.
TEST(WorkAhead, GivesTheResultsInItemOrder) {
  for (std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    WorkAhead<std::size_t> work(50, workers, 4, [](std::size_t i) {
      if (i % 3 == 0) ::usleep(500);  // some items take longer than the next ones
      return i * i;
    });
    for (std::size_t i = 0; i < 50; ++i) ASSERT_EQ(work.takeNext(), i * i) << i;
  }
}

// No more than `ahead` items beyond those taken are made, whichever worker
// makes them, and work that goes with results untaken stops without them.
TEST(WorkAhead, MakesAtMostAheadItemsBeyondThoseTaken) {
  std::atomic<int> made{0};
  {
    WorkAhead<int> work(40, 2, 5, [&](std::size_t i) {
      ++made;
      return static_cast<int>(i);
    });
    ASSERT_EQ(waitFor(made, 5), 5);
    ::usleep(100'000);
    EXPECT_EQ(made.load(), 5) << "made more than 5 ahead";
    EXPECT_EQ(work.takeNext(), 0);
    EXPECT_EQ(work.takeNext(), 1);
    EXPECT_EQ(waitFor(made, 7), 7);
    ::usleep(100'000);
    EXPECT_EQ(made.load(), 7);
  }
  EXPECT_EQ(made.load(), 7) << "made more after the work was gone";
}

// Without workers each result is made when it is taken, on the taker's thread.
TEST(WorkAhead, WithoutWorkersTheTakerMakesEachResult) {
  std::vector<std::thread::id> makers;
  WorkAhead<int> work(3, 0, 5, [&](std::size_t i) {
    makers.push_back(std::this_thread::get_id());
    return static_cast<int>(i);
  });
  ::usleep(20'000);
  EXPECT_TRUE(makers.empty());
  EXPECT_EQ(work.takeNext(), 0);
  EXPECT_EQ(work.takeNext(), 1);
  EXPECT_EQ(makers, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
}

}  // namespace
}  // namespace velnor
