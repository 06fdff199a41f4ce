#include "history/codex/codex_history.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "base/file_faults.h"
#include "base/path.h"
#include "history/codex/codex_database.h"
#include "support/codex_home.h"
#include "support/temp_home.h"
#include "support/tree_changes.h"
#include "support/tree_snapshot.h"
#include "history/test_clock.h"
#include "history/codex/size_limited_import.h"

namespace velnor {
namespace {

using support::changedEntries;
using support::codexRolloutName;
using support::codexRolloutSwitched;
using support::codexRolloutText;
using support::ConditionClock;
using support::OfficialCodexHome;
using support::queryRows;
using support::readFile;
using support::snapshotTree;
using support::TempDir;
using support::writeFile;

std::string threadId(int n) { return support::codexThreadId(n); }

std::string dayDir(const std::string& root) { return root + "/2025/06/01/"; }

HistoryDeadline farDeadline() { return HistoryDeadline::after(std::chrono::hours(1)); }

// One thread with one rollout file of `size` bytes under sessions.
void addThreadWithRollout(OfficialCodexHome& official, int n, std::int64_t updatedAt, std::size_t size = 2000,
                          const std::string& provider = "openai") {
  const std::string id = threadId(n);
  const std::string relative = dayDir("sessions") + codexRolloutName(id);
  writeFile(official.home() + "/" + relative, codexRolloutText(id, provider, size));
  official.addThread({id, provider, relative, updatedAt});
}

struct Fixture {
  TempDir tmp;
  std::string officialHome = tmp.join("official");
  std::string isolated = tmp.join("profile/codex-home");
  std::string importedIds = tmp.join("profile/history-imported");

  // `copyWorkers` 0 copies every rollout on the importing thread, so that a
  // clock counting its readings sees them in the import's order.
  HistoryOutcome import(const HistoryDeadline& deadline = farDeadline(),
                        std::size_t copyWorkers = kCodexRolloutWorkers) {
    CodexBatchBounds bounds;
    bounds.copyWorkers = copyWorkers;
    return importCodexHistory(officialHome, isolated, importedIds, deadline, bounds);
  }
  std::string isolatedState() const { return isolated + "/state_5.sqlite"; }
  std::string isolatedHistory() const { return isolated + "/thread_history_3.sqlite"; }
};

TEST(ImportCodexHistory, CopiesTheThreadsItCanAndNotesTheOthers) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  const std::string t1 = threadId(1), t2 = threadId(2), t3 = threadId(3), t4 = threadId(4), t5 = threadId(5),
                    t6 = threadId(6), t7 = threadId(7), t8 = threadId(8), t10 = threadId(10);
  // t1: a plain openai thread.
  addThreadWithRollout(official, 1, 100);
  // t2: provider velnor, stored under archived_sessions, with a second file
  // under sessions whose name carries the id in upper case.
  const std::string t2Archived = dayDir("archived_sessions") + codexRolloutName(t2);
  std::string upper = t2;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string t2Second = "sessions/2025/05/31/rollout-2025-05-31T08-00-00-" + upper + "_" + t1 + ".jsonl";
  writeFile(official.home() + "/" + t2Archived, codexRolloutText(t2, "velnor", 500));
  writeFile(official.home() + "/" + t2Second, codexRolloutText(t2, "openai", 500));
  official.addThread({t2, "velnor", t2Archived, 90});
  // t3: another provider, never listed.
  addThreadWithRollout(official, 3, 80, 100, "azure");
  // t4: stored path differs from the file's only in letter case.
  const std::string t4File = dayDir("sessions") + codexRolloutName(t4);
  writeFile(official.home() + "/" + t4File, codexRolloutText(t4, "openai", 100));
  std::string t4Stored = t4File;
  t4Stored.replace(t4Stored.find("rollout-"), 8, "ROLLOUT-");
  official.addThread({t4, "openai", t4Stored, 70});
  // t5: outside the home; t6: a Windows extended path; t7: no file.
  official.addThread({t5, "openai", "/elsewhere/" + codexRolloutName(t5), 60});
  official.addThread({t6, "openai", "\\\\?\\C:\\Users\\me\\.codex\\sessions\\" + codexRolloutName(t6), 50});
  official.addThread({t7, "openai", dayDir("sessions") + codexRolloutName(t7), 40});
  // t8: its rollout is a symbolic link, which the index passes over.
  writeFile(official.home() + "/elsewhere.jsonl", codexRolloutText(t8, "openai", 100));
  ASSERT_EQ(::symlink((official.home() + "/elsewhere.jsonl").c_str(),
                      (official.home() + "/" + dayDir("sessions") + codexRolloutName(t8)).c_str()),
            0);
  official.addThread({t8, "openai", dayDir("sessions") + codexRolloutName(t8), 30});
  // t10: already imported before, so not listed at all.
  addThreadWithRollout(official, 10, 10);
  official.addSpawnEdge(t1, t2);
  official.addSpawnEdge(t2, t10);
  official.addSpawnEdge(t1, t5);
  official.close();
  writeFile(official.home() + "/session_index.jsonl", "{\"id\":\"" + upper +
                                                          "\",\"thread_name\":\"second\"}\r\n"
                                                          "not json\n"
                                                          "\n"
                                                          "{\"id\":7}\n"
                                                          "{\"id\":\"" +
                                                          t5 +
                                                          "\",\"thread_name\":\"skipped\"}\n"
                                                          "{\"ID\":\"" +
                                                          t1 +
                                                          "\",\"thread_name\":\"first\"}\n"
                                                          "{\"id\":\"" +
                                                          t1 + "\",\"thread_name\":\"renamed\"}");

  ASSERT_TRUE(codexDatabases(official.home(), f.isolated, farDeadline()).ok());
  support::execSql(f.isolatedState(),
                   "INSERT INTO threads (id, rollout_path, created_at, updated_at, model_provider) VALUES ('" + t10 +
                       "', 'x', 1, 1, 'velnor')");
  const auto officialBefore = snapshotTree(official.home());

  HistoryOutcome outcome = f.import();
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  const HistoryReport& r = outcome.report;
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(r.existing, 0);
  EXPECT_EQ(r.skipped, 4);
  EXPECT_EQ(r.deferred, 0);
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "codex: " + t5 + ": rollout is outside the Codex home",
                         "codex: " + t6 + ": rollout is outside the Codex home",
                         "codex: " + t7 + ": rollout file not found",
                         "codex: " + t8 + ": rollout file not found",
                     }));
  EXPECT_EQ(changedEntries(officialBefore, snapshotTree(official.home())), std::vector<std::string>{});

  // State rows, with the overrides.
  EXPECT_EQ(queryRows(f.isolatedState(),
                      "SELECT id, rollout_path, model_provider, title, quote(project_id), quote(thread_section_id),"
                      " quote(section_position), quote(section_entered_at_ms) FROM threads ORDER BY updated_at DESC"),
            (std::vector<std::string>{
                t1 + "|" + f.isolated + "/" + dayDir("sessions") + codexRolloutName(t1) + "|velnor|title of " + t1 +
                    "|NULL|NULL|NULL|NULL",
                t2 + "|" + f.isolated + "/" + t2Archived + "|velnor|title of " + t2 + "|NULL|NULL|NULL|NULL",
                t4 + "|" + f.isolated + "/" + t4Stored + "|velnor|title of " + t4 + "|NULL|NULL|NULL|NULL",
                t10 + "|x|velnor||NULL|NULL|NULL|NULL",
            }));
  for (const char* table : {"thread_dynamic_tools", "session_model_ids"}) {
    EXPECT_EQ(queryRows(f.isolatedState(), std::string("SELECT count(*) FROM ") + table),
              std::vector<std::string>{table == std::string("session_model_ids") ? "3" : "6"})
        << table;
  }
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT * FROM thread_dynamic_tools WHERE thread_id = '" + t1 + "'"),
            queryRows(official.statePath(), "SELECT * FROM thread_dynamic_tools WHERE thread_id = '" + t1 + "'"));
  // Thread-history rows of the imported threads only, as they were.
  for (const char* table :
       {"thread_history_projection_state", "thread_turns", "thread_items", "thread_realtime_items"}) {
    const std::string sql = std::string("SELECT * FROM ") + table + " WHERE thread_id IN ('" + t1 + "', '" + t2 +
                            "', '" + t4 + "') ORDER BY 1, 2";
    EXPECT_EQ(queryRows(f.isolatedHistory(), sql), queryRows(official.historyPath(), sql)) << table;
    EXPECT_EQ(queryRows(f.isolatedHistory(), std::string("SELECT count(DISTINCT thread_id) FROM ") + table),
              std::vector<std::string>{"3"})
        << table;
  }
  // Spawn edges between threads that are both present, earlier imports included.
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT parent_thread_id, child_thread_id FROM thread_spawn_edges ORDER BY 1"),
            (std::vector<std::string>{t1 + "|" + t2, t2 + "|" + t10}));
  // Rollouts, with the provider switched; both files of t2.
  EXPECT_EQ(readFile(f.isolated + "/" + dayDir("sessions") + codexRolloutName(t1)),
            codexRolloutSwitched(codexRolloutText(t1, "openai", 2000)));
  EXPECT_EQ(readFile(f.isolated + "/" + t2Archived), codexRolloutText(t2, "velnor", 500));
  EXPECT_EQ(readFile(f.isolated + "/" + t2Second), codexRolloutSwitched(codexRolloutText(t2, "openai", 500)));
  EXPECT_EQ(readFile(f.isolated + "/" + t4File), codexRolloutSwitched(codexRolloutText(t4, "openai", 100)));
  for (const std::string& missing : {t3, t7, t8}) {
    EXPECT_FALSE(readFile(f.isolated + "/" + dayDir("sessions") + codexRolloutName(missing))) << missing;
  }
  // Thread names of the imported threads, CR dropped, in official order.
  EXPECT_EQ(readFile(f.isolated + "/session_index.jsonl"), "{\"id\":\"" + upper +
                                                               "\",\"thread_name\":\"second\"}\n"
                                                               "{\"ID\":\"" +
                                                               t1 +
                                                               "\",\"thread_name\":\"first\"}\n"
                                                               "{\"id\":\"" +
                                                               t1 + "\",\"thread_name\":\"renamed\"}\n");
  EXPECT_EQ(support::modeOf(f.isolated + "/session_index.jsonl"), 0600);

  // A second import finds nothing to do and changes nothing.
  const auto isolatedBefore = snapshotTree(f.isolated);
  HistoryOutcome again = f.import();
  ASSERT_TRUE(again.error.ok());
  EXPECT_EQ(again.report.imported, 0);
  EXPECT_EQ(again.report.skipped, 4);
  EXPECT_EQ(changedEntries(isolatedBefore, snapshotTree(f.isolated)), std::vector<std::string>{});
  EXPECT_EQ(changedEntries(officialBefore, snapshotTree(official.home())), std::vector<std::string>{});
}

TEST(ImportCodexHistory, ARolloutOverTheSizeLimitSkipsItsThreadWithNoRows) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  const std::string id = threadId(9);
  const std::string file = dayDir("sessions") + codexRolloutName(id);
  writeFile(official.home() + "/" + file, "");
  ASSERT_EQ(::truncate((official.home() + "/" + file).c_str(), (512LL << 20) + 1), 0);  // sparse: costs no disk
  official.addThread({id, "openai", file, 20});
  official.close();
  HistoryOutcome outcome = f.import();
  ASSERT_TRUE(outcome.error.ok());
  EXPECT_EQ(outcome.report.skipped, 1);
  EXPECT_EQ(outcome.report.notes, std::vector<std::string>{"codex: " + id + ": " + codexRolloutName(id) +
                                                           ": larger than 512 MiB, left in the official app"});
  EXPECT_FALSE(readFile(f.isolated + "/" + file));
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM threads"), std::vector<std::string>{"0"});
  EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT count(*) FROM thread_items"), std::vector<std::string>{"0"});
}

// A stored path and the file's path may differ in letter case, also outside
// ASCII; other differences are not forgiven.
TEST(ImportCodexHistory, MatchesTheStoredRolloutPathWithoutRegardToCase) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  const std::string a = threadId(1), b = threadId(2);
  writeFile(official.home() + "/sessions/\xc3\xa9lan/" + codexRolloutName(a), codexRolloutText(a, "openai", 100));
  writeFile(official.home() + "/sessions/\xc3\xa9lan/" + codexRolloutName(b), codexRolloutText(b, "openai", 100));
  official.addThread({a, "openai", "sessions/\xc3\x89LAN/" + codexRolloutName(a), 2});
  official.addThread({b, "openai", "sessions/elan/" + codexRolloutName(b), 1});
  official.close();
  HistoryOutcome outcome = f.import();
  EXPECT_EQ(outcome.report.imported, 1);
  EXPECT_EQ(outcome.report.notes, std::vector<std::string>{"codex: " + b + ": rollout file not found"});
  EXPECT_TRUE(readFile(f.isolated + "/sessions/\xc3\xa9lan/" + codexRolloutName(a)));
}

TEST(ImportCodexHistory, StopsAtTheDeadlineAndTheNextImportGoesOn) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  for (int n = 1; n <= 10; ++n) addThreadWithRollout(official, n, 100 - n);
  official.close();

  // Every thread checks the deadline twice: before it, and before its one
  // rollout file. The seventh check comes before the fourth thread.
  int checks = 0;
  ConditionClock clock([&] { return ++checks > 6; });
  HistoryOutcome first = f.import(clock.deadline(), 0);
  ASSERT_TRUE(first.error.ok());
  EXPECT_EQ(first.report.imported, 3);
  EXPECT_EQ(first.report.deferred, 7);
  EXPECT_EQ(first.report.skipped, 0);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY updated_at DESC"),
            (std::vector<std::string>{threadId(1), threadId(2), threadId(3)}));

  // Passing inside a thread, before its rollout: that thread is deferred too
  // and none of its rows are written.
  checks = 0;
  ConditionClock inside([&] { return ++checks > 1; });
  HistoryOutcome second = f.import(inside.deadline(), 0);
  EXPECT_EQ(second.report.imported, 0);
  EXPECT_EQ(second.report.deferred, 7);
  EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT count(*) FROM thread_items WHERE thread_id = '" + threadId(4) + "'"),
            std::vector<std::string>{"0"});

  HistoryOutcome third = f.import();
  EXPECT_EQ(third.report.imported, 7);
  EXPECT_EQ(third.report.deferred, 0);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM threads"), std::vector<std::string>{"10"});
}

// With the rollouts copied ahead on a thread of their own, which thread the
// deadline meets depends on how far the copies ran; what holds whatever it
// is: each thread is counted once, no thread has rows without its rollout, and
// the next import brings the rest.
TEST(ImportCodexHistory, ADeadlineWhileRolloutsAreCopiedAheadLeavesEveryThreadWholeOrForLater) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  for (int n = 1; n <= 10; ++n) addThreadWithRollout(official, n, 100 - n);
  official.close();
  const std::string fourth = dayDir(f.isolated + "/sessions") + codexRolloutName(threadId(4));
  ConditionClock clock([&] { return support::modeOf(fourth) != -1; });
  HistoryOutcome first = f.import(clock.deadline(), kCodexRolloutWorkers);
  ASSERT_TRUE(first.error.ok()) << first.error.error().text();
  EXPECT_EQ(first.report.imported + first.report.deferred, 10);
  EXPECT_EQ(first.report.skipped, 0);
  EXPECT_LE(first.report.imported, 4);
  const std::vector<std::string> present = queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY id");
  EXPECT_EQ(present.size(), static_cast<std::size_t>(first.report.imported));
  for (const std::string& id : present) {
    EXPECT_TRUE(readFile(dayDir(f.isolated + "/sessions") + codexRolloutName(id))) << id;
  }
  EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT count(DISTINCT thread_id) FROM thread_items"),
            std::vector<std::string>{std::to_string(first.report.imported)});

  HistoryOutcome second = f.import();
  EXPECT_EQ(second.report.imported, 10 - first.report.imported);
  EXPECT_EQ(second.report.deferred + second.report.skipped, 0);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM threads"), std::vector<std::string>{"10"});
}

// Threads are committed in batches. A thread that fails inside its batch
// takes back its own rows in both databases, whatever its place in the batch,
// and the batch goes on with the others. So a rerun copies a retried thread's
// history rows once, even into a table without a key, where INSERT OR IGNORE
// cannot tell a row already copied.
TEST(ImportCodexHistory, AThreadFailingInsideItsBatchTakesBackItsOwnRows) {
  struct Case {
    const char* name;
    int batchThreads;
  } cases[] = {
      {"a batch per thread", 1},
      {"the failing thread first in its batch", 2},
      {"the failing thread in the middle of one batch", 512},
  };
  for (const Case& c : cases) {
    Fixture f;
    OfficialCodexHome official(f.officialHome);
    official.execHistory(
        "DROP TABLE thread_realtime_items;"
        " CREATE TABLE thread_realtime_items (thread_id TEXT NOT NULL, seq INTEGER NOT NULL, body TEXT)");
    for (int n = 1; n <= 5; ++n) addThreadWithRollout(official, n, 100 - n);
    official.close();
    ASSERT_TRUE(codexDatabases(official.home(), f.isolated, farDeadline()).ok()) << c.name;
    // The third thread fails at its state rows, after its history rows.
    support::execSql(f.isolatedState(), "CREATE TRIGGER refuse BEFORE INSERT ON threads WHEN NEW.id = '" + threadId(3) +
                                            "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const CodexBatchBounds bounds{c.batchThreads, std::chrono::hours(1)};

    HistoryOutcome first = importCodexHistory(f.officialHome, f.isolated, f.importedIds, farDeadline(), bounds);
    ASSERT_TRUE(first.error.ok()) << c.name << ": " << first.error.error().text();
    EXPECT_EQ(first.report.imported, 4) << c.name;
    EXPECT_EQ(first.report.skipped, 1) << c.name;
    EXPECT_EQ(first.report.notes, std::vector<std::string>{"codex: " + threadId(3) + ": refused"}) << c.name;
    EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM threads"), std::vector<std::string>{"4"}) << c.name;
    for (const char* table :
         {"thread_history_projection_state", "thread_turns", "thread_items", "thread_realtime_items"}) {
      EXPECT_EQ(queryRows(f.isolatedHistory(),
                          std::string("SELECT count(*) FROM ") + table + " WHERE thread_id = '" + threadId(3) + "'"),
                std::vector<std::string>{"0"})
          << c.name << ": " << table;
    }

    support::execSql(f.isolatedState(), "DROP TRIGGER refuse");
    HistoryOutcome rerun = importCodexHistory(f.officialHome, f.isolated, f.importedIds, farDeadline(), bounds);
    EXPECT_EQ(rerun.report.imported, 1) << c.name;
    EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT thread_id, count(*) FROM thread_realtime_items GROUP BY 1"),
              (std::vector<std::string>{threadId(1) + "|1", threadId(2) + "|1", threadId(3) + "|1", threadId(4) + "|1",
                                        threadId(5) + "|1"}))
        << c.name;
  }
}

// A batch whose commit fails leaves its threads out of the count and out of
// both databases; the batches committed before it stay. The commit is made to
// fail by a file size limit set, in a child process, just before the second
// batch: the write-ahead logs cannot grow any more, the small rollouts still fit.
TEST(ImportCodexHistory, ABatchThatCannotCommitCountsNoneOfItsThreads) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  for (int n = 1; n <= 6; ++n) addThreadWithRollout(official, n, 100 - n);
  official.close();

  const int status = support::importWithSizeLimitBeforeSecondBatch(
      f.officialHome, f.isolated, f.importedIds, f.isolatedHistory() + "-wal", f.isolatedState() + "-wal",
      [](off_t history, off_t state) -> std::optional<off_t> {
        // The write-ahead logs cannot grow any more.
        const off_t size = std::max(history, state);
        if (size < 4096) return std::nullopt;
        return size;
      });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 33) << "imported * 10 + skipped; 100-102: the child failed otherwise";

  for (const std::string& path : {f.isolatedState(), f.isolatedHistory()}) {
    EXPECT_EQ(queryRows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << path;
  }
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY updated_at DESC"),
            (std::vector<std::string>{threadId(1), threadId(2), threadId(3)}));
  EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT count(DISTINCT thread_id) FROM thread_items"),
            std::vector<std::string>{"3"});

  HistoryOutcome rerun = f.import();
  EXPECT_EQ(rerun.report.imported, 3);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM threads"), std::vector<std::string>{"6"});
}

TEST(ImportCodexHistory, TouchesNoEdgesOrNamesWhenNothingWasImported) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  official.addThread({threadId(1), "openai", "/outside/" + codexRolloutName(threadId(1)), 5});
  official.addSpawnEdge(threadId(1), threadId(1));
  official.close();
  writeFile(official.home() + "/session_index.jsonl", "{\"id\":\"" + threadId(1) + "\"}\n");
  ASSERT_TRUE(codexDatabases(official.home(), f.isolated, farDeadline()).ok());
  support::execSql(f.isolatedState(),
                   "INSERT INTO threads (id, rollout_path, created_at, updated_at, model_provider) VALUES ('" +
                       threadId(1) + "x', 'x', 1, 1, 'velnor')");
  HistoryOutcome outcome = f.import();
  EXPECT_EQ(outcome.report.skipped, 1);
  EXPECT_FALSE(readFile(f.isolated + "/session_index.jsonl"));
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM thread_spawn_edges"), std::vector<std::string>{"0"});
}

TEST(ImportCodexHistory, ThreadNameIndexEdges) {
  struct Case {
    const char* name;
    std::optional<std::string> officialIndex;
    std::optional<std::string> isolatedIndex;
    std::optional<std::string> expected;
    std::vector<std::string> notes;
  } cases[] = {
      {"no official index", std::nullopt, std::nullopt, std::nullopt, {}},
      // The line's fixed part is 52 bytes: with its line feed it fills 1 MiB
      // exactly, one byte more does not fit.
      {"line one byte too long",
       "{\"id\":\"" + threadId(1) + "\",\"n\":\"" + std::string((1 << 20) - 52, 'x') + "\"}\n",
       std::nullopt,
       std::nullopt,
       {"codex: thread names: "}},
      {"line of exactly the limit with its line feed",
       "{\"id\":\"" + threadId(1) + "\",\"n\":\"" + std::string((1 << 20) - 53, 'x') + "\"}\n",
       std::nullopt,
       "{\"id\":\"" + threadId(1) + "\",\"n\":\"" + std::string((1 << 20) - 53, 'x') + "\"}\n",
       {}},
      {"appended after a line left open",
       "{\"id\":\"" + threadId(1) + "\"}",
       "{\"id\":\"other\"}",
       "{\"id\":\"other\"}\n{\"id\":\"" + threadId(1) + "\"}\n",
       {}},
      {"appended after earlier lines",
       "{\"id\":\"" + threadId(1) + "\"}\r",
       "{\"id\":\"old\"}\n",
       "{\"id\":\"old\"}\n{\"id\":\"" + threadId(1) + "\"}\n",
       {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    OfficialCodexHome official(f.officialHome);
    addThreadWithRollout(official, 1, 5);
    official.close();
    if (c.officialIndex) writeFile(official.home() + "/session_index.jsonl", *c.officialIndex);
    if (c.isolatedIndex) writeFile(f.isolated + "/session_index.jsonl", *c.isolatedIndex);
    HistoryOutcome outcome = f.import();
    EXPECT_EQ(outcome.report.imported, 1) << c.name;
    EXPECT_EQ(readFile(f.isolated + "/session_index.jsonl"), c.expected) << c.name;
    ASSERT_EQ(outcome.report.notes.size(), c.notes.size()) << c.name;
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(outcome.report.notes[i].rfind(c.notes[i], 0), 0u) << c.name << ": " << outcome.report.notes[i];
    }
  }
}

TEST(ImportCodexHistory, ThreadNameIndexThatIsALinkIsNotAppendedThrough) {
  // The index is appended in place: a symbolic link put in its place must not
  // carry the lines into the file it points at.
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreadWithRollout(official, 1, 5);
  official.close();
  writeFile(official.home() + "/session_index.jsonl", "{\"id\":\"" + threadId(1) + "\"}\n");
  writeFile(f.tmp.join("elsewhere"), "theirs\n");
  writeFile(f.isolated + "/placeholder", "");
  ASSERT_EQ(::symlink(f.tmp.join("elsewhere").c_str(), (f.isolated + "/session_index.jsonl").c_str()), 0);
  HistoryOutcome outcome = f.import();
  EXPECT_EQ(outcome.report.imported, 1);
  EXPECT_EQ(readFile(f.tmp.join("elsewhere")), "theirs\n");
  ASSERT_EQ(outcome.report.notes.size(), 1u);
  EXPECT_EQ(outcome.report.notes[0].rfind("codex: thread names: ", 0), 0u) << outcome.report.notes[0];
}

// A name line per thread of the official index, in the order of `ns`.
std::string nameLines(std::initializer_list<int> ns) {
  std::string lines;
  for (int n : ns) lines += "{\"id\":\"" + threadId(n) + "\",\"thread_name\":\"thread " + std::to_string(n) + "\"}\n";
  return lines;
}

// Names are appended after each batch's commit, and every import names the
// threads present that the isolated index does not name yet, whichever import
// committed them: a lost append is made good once, never twice.
TEST(ImportCodexHistory, ThreadNamesALostAppendLeftOutAreWrittenOnceByTheNextImport) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  for (int n = 1; n <= 3; ++n) addThreadWithRollout(official, n, 100 - n);
  official.close();
  writeFile(official.home() + "/session_index.jsonl", nameLines({3, 9, 1, 2}) + nameLines({1}));
  const CodexBatchBounds batchPerThread{1, std::chrono::hours(1)};

  // The append after the second batch fails, as on a full disk.
  int appends = 0;
  setFileFaultHook([&](FileStep step, const std::string& path) {
    return step == FileStep::Write && baseName(path) == "session_index.jsonl" && ++appends == 2 ? ENOSPC : 0;
  });
  HistoryOutcome first = importCodexHistory(f.officialHome, f.isolated, f.importedIds, farDeadline(), batchPerThread);
  setFileFaultHook({});
  EXPECT_EQ(first.report.imported, 3);
  ASSERT_EQ(first.report.notes.size(), 1u);
  EXPECT_EQ(first.report.notes[0].rfind("codex: thread names: write ", 0), 0u) << first.report.notes[0];
  // The first and third batches' names are in place, each batch's in
  // official order: thread 1's two lines, then thread 3's.
  EXPECT_EQ(readFile(f.isolated + "/session_index.jsonl"), nameLines({1, 1, 3}));

  for (int run = 0; run < 2; ++run) {
    HistoryOutcome again = f.import();
    EXPECT_EQ(again.report.imported, 0) << run;
    EXPECT_TRUE(again.report.notes.empty()) << run;
    EXPECT_EQ(readFile(f.isolated + "/session_index.jsonl"), nameLines({1, 1, 3, 2})) << run;
  }
}

// Runs `import` in a child process, so that a read that never ends fails the
// test instead of hanging it; gives the report's notes and imported count as
// "imported=N" followed by the notes, one a line.
std::string importWithinTenSeconds(const std::function<HistoryOutcome()>& import) {
  support::TempDir out;
  const std::string result = out.join("result");
  pid_t child = ::fork();
  if (child == 0) {
    HistoryOutcome outcome = import();
    std::string text = "imported=" + std::to_string(outcome.report.imported) + "\n";
    for (const std::string& note : outcome.report.notes) text += note + "\n";
    writeFile(result, text);
    ::_exit(0);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return "<still running after 10 s>";
    }
    ::usleep(10'000);
  }
  return readFile(result).value_or("<no result>");
}

// Both indexes are opened without following a link and refused unless they
// are regular files, so that no link leads the import to a file outside the
// Codex home and no device or pipe holds it up.
TEST(ImportCodexHistory, ThreadNameIndexThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* name;
    const char* side;  // which index is replaced: "official" or "isolated"
    std::function<void(const std::string& path, const std::string& outside)> place;
  } cases[] = {
      {"official index linked to /dev/urandom", "official",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/urandom", path.c_str()), 0); }},
      {"official index linked to /dev/zero", "official",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
      {"official index is a pipe", "official",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"official index linked to a file outside the Codex home", "official",
       [](const std::string& path, const std::string& outside) {
         writeFile(outside, nameLines({1}));
         ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
       }},
      {"isolated index is a pipe", "isolated",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"isolated index linked to /dev/urandom", "isolated",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/urandom", path.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    Fixture f;
    OfficialCodexHome official(f.officialHome);
    addThreadWithRollout(official, 1, 5);
    official.close();
    writeFile(f.isolated + "/placeholder", "");
    const bool officialSide = std::string_view(c.side) == "official";
    if (!officialSide) writeFile(official.home() + "/session_index.jsonl", nameLines({1}));
    const std::string index = (officialSide ? official.home() : f.isolated) + "/session_index.jsonl";
    c.place(index, f.tmp.join("outside"));
    const std::string result = importWithinTenSeconds([&] { return f.import(); });
    EXPECT_EQ(result, "imported=1\ncodex: thread names: open " + index + ": not a regular file\n") << c.name;
    if (officialSide) {
      EXPECT_FALSE(readFile(f.isolated + "/session_index.jsonl")) << c.name;
    }
  }
}

// The official index is read between deadline checks: a large one cannot
// hold the import past its budget. The threads left are named by the import
// that takes them.
TEST(ImportCodexHistory, ThreadNameIndexIsReadWithinTheDeadline) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreadWithRollout(official, 1, 5);
  official.close();
  std::string index;
  for (int n = 100; index.size() < 400 * 1024; ++n) index += nameLines({n});
  writeFile(official.home() + "/session_index.jsonl", index + nameLines({1}));

  // The index takes several reads; the deadline passes before the third.
  int checks = 0;
  ConditionClock clock([&] { return ++checks > 2; });
  HistoryOutcome first = f.import(clock.deadline(), 0);
  EXPECT_EQ(first.report.imported, 0);
  EXPECT_EQ(first.report.deferred, 1);
  EXPECT_TRUE(first.report.notes.empty());
  EXPECT_GE(checks, 3);
  EXPECT_FALSE(readFile(f.isolated + "/session_index.jsonl"));

  HistoryOutcome second = f.import();
  EXPECT_EQ(second.report.imported, 1);
  EXPECT_EQ(readFile(f.isolated + "/session_index.jsonl"), nameLines({1}));
}

TEST(ImportCodexHistory, BadOfficialDataStopsTheImportWithANoteOrAnError) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> setUp;
    std::string note;  // the one note, when the import stops with a note
    bool error;        // the import fails as a whole
  } cases[] = {
      {"no official databases", [](Fixture&) {}, "codex: no official Codex history", false},
      {"official home is a file", [](Fixture& f) { writeFile(f.officialHome, "x"); },
       "codex: no official Codex history", false},
      {"different versions",
       [](Fixture& f) {
         OfficialCodexHome official(f.officialHome);
         official.close();
         writeFile(f.isolated + "/state_4.sqlite", "");
       },
       "codex: official and Velnor Codex databases have different versions", false},
      {"official state lacks the threads table",
       [](Fixture& f) {
         OfficialCodexHome official(f.officialHome);
         official.execState("DROP VIEW recent_threads; DROP TRIGGER threads_retitled; DROP TABLE threads");
         official.close();
       },
       "", true},
      {"official state is no database",
       [](Fixture& f) {
         OfficialCodexHome official(f.officialHome);
         official.close();
         writeFile(official.statePath(), std::string(8192, 'q'));
       },
       "", true},
      {"official thread listing has a NULL path",
       [](Fixture& f) {
         OfficialCodexHome official(f.officialHome);
         official.execState(
             "DROP VIEW recent_threads;"
             " DROP TRIGGER threads_retitled; DROP TABLE threads;"
             " CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, updated_at INTEGER,"
             " model_provider TEXT); INSERT INTO threads VALUES ('x', NULL, 1, 'openai')");
         official.close();
       },
       "", true},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.setUp(f);
    const auto officialBefore = snapshotTree(f.officialHome);
    HistoryOutcome outcome = f.import();
    EXPECT_EQ(outcome.error.ok(), !c.error) << c.name;
    EXPECT_EQ(outcome.report.imported + outcome.report.skipped + outcome.report.deferred, 0) << c.name;
    if (c.error) {
      EXPECT_TRUE(outcome.report.notes.empty()) << c.name;
    } else {
      EXPECT_EQ(outcome.report.notes, std::vector<std::string>{c.note}) << c.name;
    }
    EXPECT_EQ(changedEntries(officialBefore, snapshotTree(f.officialHome)), std::vector<std::string>{}) << c.name;
    for (const std::string& name : support::listDir(f.isolated)) {
      EXPECT_EQ(name.find(".velnor-"), std::string::npos) << c.name << ": " << name;
    }
  }
}

TEST(ImportCodexHistory, TablesOrColumnsMissingOnOneSideAreLeftOut) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreadWithRollout(official, 1, 5);
  official.close();
  ASSERT_TRUE(codexDatabases(official.home(), f.isolated, farDeadline()).ok());
  // The official side loses a table and a column after the isolated clone.
  for (const auto& [path, sql] : {std::pair{official.historyPath(), "DROP TABLE thread_realtime_items"},
                                  std::pair{official.statePath(),
                                            "DROP VIEW recent_threads; DROP TRIGGER threads_retitled;"
                                            " ALTER TABLE threads DROP COLUMN title"}}) {
    support::execSql(path, sql);
  }
  HistoryOutcome outcome = f.import();
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  EXPECT_EQ(outcome.report.imported, 1);
  EXPECT_TRUE(outcome.report.notes.empty());
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id, title, model_provider FROM threads"),
            std::vector<std::string>{threadId(1) + "||velnor"});
  EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT count(*) FROM thread_realtime_items"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT count(*) FROM thread_items"), std::vector<std::string>{"3"});
}

TEST(ImportCodexHistory, AThreadMeetingALockedDatabaseIsSkippedWithSQLitesError) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreadWithRollout(official, 1, 5);
  official.close();
  ASSERT_TRUE(codexDatabases(official.home(), f.isolated, farDeadline()).ok());
  sqlite3* holder = nullptr;
  sqlite3_open(f.isolatedState().c_str(), &holder);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode=WAL; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  HistoryOutcome outcome = f.import();  // waits out the 5-second busy timeout once
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  EXPECT_EQ(outcome.report.skipped, 1);
  EXPECT_EQ(outcome.report.notes, std::vector<std::string>{"codex: " + threadId(1) + ": database is locked"});
  // The rerun completes it.
  EXPECT_EQ(f.import().report.imported, 1);
}

}  // namespace
}  // namespace velnor
