#include "history/history_items.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/test_clock.h"

namespace velnor {
namespace {

// Items whose takes answer as scripted, and which log what the loop asked.
class ScriptedItems final : public HistoryItems {
 public:
  // Per item: "added", "present", "deadline" or an error text.
  explicit ScriptedItems(std::vector<std::string> script) : script_(std::move(script)) {}

  std::string_view kind() const override { return "test"; }
  std::string name(std::size_t i) const override { return "item" + std::to_string(i); }

  Result<HistoryItemTaken> take(std::size_t i) override {
    log.push_back("take " + std::to_string(i));
    const std::string& answer = script_[i];
    if (answer == "added") {
      ++open_;
      return HistoryItemTaken::added;
    }
    if (answer == "present") return HistoryItemTaken::present;
    if (answer == "deadline") return Error(errHistoryDeadline);
    return Error(answer);
  }
  void afterFailure(const Error& error) override { log.push_back("after " + error.text()); }
  std::size_t batchItems() const override { return open_; }
  void endBatch() override {
    log.push_back("end " + std::to_string(open_));
    open_ = 0;
  }
  void finish() override { log.push_back("finish " + std::to_string(open_)); }

  std::vector<std::string> log;

 private:
  std::vector<std::string> script_;
  std::size_t open_ = 0;
};

TEST(ImportHistoryItems, CountsDefersSkipsAndEndsBatches) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    std::int64_t existing, skipped, deferred;
    std::vector<std::string> notes, log;
  } cases[] = {
      {"batches of two, a present and a failed item between",
       {"added", "present", "broken", "added", "added"},
       1,
       1,
       0,
       {"test: item2: broken"},
       {"take 0", "take 1", "take 2", "after broken", "take 3", "end 2", "take 4", "finish 1"}},
      {"the deadline met by a take defers it and every later item",
       {"added", "deadline", "added", "added"},
       0,
       0,
       3,
       {},
       {"take 0", "take 1", "after history import time budget spent", "finish 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedItems items(c.script);
    HistoryReport report;
    importHistoryItems(items, c.script.size(), HistoryDeadline::after(std::chrono::hours(1)),
                       {2, std::chrono::hours(1)}, report);
    EXPECT_EQ(report.imported, 0);  // the items count what their batches import
    EXPECT_EQ(report.existing, c.existing);
    EXPECT_EQ(report.skipped, c.skipped);
    EXPECT_EQ(report.deferred, c.deferred);
    EXPECT_EQ(report.notes, c.notes);
    EXPECT_EQ(items.log, c.log);
  }
}

// The deadline is checked before each item: once it has passed, no item is
// taken, and the batch still open is ended by finish.
TEST(ImportHistoryItems, APassedDeadlineTakesNoFurtherItem) {
  support::ManualClock clock;
  const HistoryDeadline deadline(clock.now(), clock);
  ScriptedItems items({"added", "added", "added"});
  HistoryReport report;
  clock.advance(std::chrono::nanoseconds(1));
  importHistoryItems(items, 3, deadline, {10, std::chrono::hours(1)}, report);
  EXPECT_EQ(report.deferred, 3);
  EXPECT_EQ(items.log, std::vector<std::string>{"finish 0"});
}

}  // namespace
}  // namespace velnor
