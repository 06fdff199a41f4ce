#include "history/history_report.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(HistoryReport, NoteFormats) {
  const Error cause = Error::wrap("open /a", Error("no such file"));
  const struct {
    std::string expected;
    std::string actual;
  } cases[] = {
      {"claude: local_1.json: open /a: no such file", formatHistoryNote("claude: %s: %v", {"local_1.json", cause})},
      {"larger than 512 MiB", formatHistoryNote("larger than %d MiB", {512})},
      {"-7 and 100%", formatHistoryNote("%d and 100%%", {std::int64_t{-7}})},
      {"left %s and %q", formatHistoryNote("left %s and %q", {})},
      {"trailing %", formatHistoryNote("trailing %", {})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(HistoryReport, KeepsTheFirstFiftyNotesAndCountsEverything) {
  HistoryReport report;
  EXPECT_EQ(report.imported + report.existing + report.skipped + report.deferred, 0);
  for (int i = 0; i < 60; ++i) {
    ++report.skipped;
    report.note("item %d: %s", i, std::string("failed"));
  }
  EXPECT_EQ(report.skipped, 60);
  ASSERT_EQ(report.notes.size(), HistoryReport::kMaxNotes);
  EXPECT_EQ(report.notes.front(), "item 0: failed");
  EXPECT_EQ(report.notes.back(), "item 49: failed");
}

}  // namespace
}  // namespace velnor
