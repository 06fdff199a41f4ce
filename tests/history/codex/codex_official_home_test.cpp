// Official Codex homes that a user's machine can hold, hostile or merely
// unusual: statements that never end, companions of a database that are no
// files, a lock held elsewhere, full-text tables, a log restored without its
// shared memory, temporaries left by a stopped import, a transcript line of
// hundreds of megabytes. An import over any of them ends by its deadline,
// changes nothing official, and leaves the isolated home sound.

#include "history/codex/codex_history.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "base/file_faults.h"
#include "base/path.h"
#include "history/codex/codex_rollout.h"
#include "history/test_clock.h"
#include "history/codex/size_limited_import.h"
#include "support/codex_home.h"
#include "support/temp_home.h"
#include "support/tree_changes.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::changedEntries;
using support::codexRolloutName;
using support::codexRolloutText;
using support::ConditionClock;
using support::leaveLog;
using support::OfficialCodexHome;
using support::queryRows;
using support::readFile;
using support::snapshotTree;
using support::TempDir;
using support::writeFile;

std::string threadId(int n) { return support::codexThreadId(n); }

void addThread(OfficialCodexHome& official, int n, std::int64_t updatedAt) {
  const std::string id = threadId(n);
  const std::string relative = "sessions/2025/06/01/" + codexRolloutName(id);
  writeFile(official.home() + "/" + relative, codexRolloutText(id, "openai", 500));
  official.addThread({id, "openai", relative, updatedAt});
}

struct Fixture {
  TempDir tmp;
  std::string officialHome = tmp.join("official");
  std::string isolated = tmp.join("profile/codex-home");
  std::string importedIds = tmp.join("profile/history-imported");

  std::string isolatedState() const { return isolated + "/state_5.sqlite"; }
  std::string isolatedHistory() const { return isolated + "/thread_history_3.sqlite"; }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : support::listDir(isolated)) {
      if (name.find(".velnor-") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

// The report as one text, for a child process to hand to the test.
std::string reportText(const HistoryOutcome& outcome) {
  std::string text = "imported=" + std::to_string(outcome.report.imported) +
                     " skipped=" + std::to_string(outcome.report.skipped) +
                     " deferred=" + std::to_string(outcome.report.deferred) +
                     " error=" + (outcome.error.ok() ? "none" : outcome.error.error().text()) + "\n";
  for (const std::string& note : outcome.report.notes) text += note + "\n";
  return text;
}

// Runs the import in a child process with a real deadline `budget` away and
// gives its report, or nothing when the child had to be killed after `bound`.
std::optional<std::string> importBounded(const Fixture& f, std::chrono::milliseconds budget,
                                         std::chrono::seconds bound) {
  const std::string out = f.tmp.join("report.txt");
  pid_t child = ::fork();
  if (child == 0) {
    HistoryOutcome outcome =
        importCodexHistory(f.officialHome, f.isolated, f.importedIds, HistoryDeadline::after(budget));
    std::ofstream(out) << reportText(outcome);
    ::_exit(0);
  }
  const auto until = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended with status " + std::to_string(status);
  return readFile(out).value_or("no report");
}

// A view that never ends, and so does any statement reading it: a trigger may
// not hold a recursive query itself, but it may read a view that does.
constexpr const char* kForever =
    "CREATE VIEW forever AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x FROM r;";

// Every statement is bounded by the deadline, whatever the official schema
// makes it run, and an official database whose companion files are no plain
// files is refused with a note before SQLite opens them. A thread whose
// statement was stopped is deferred with the rest of its batch: nothing of the
// batch commits, and the isolated databases stay sound.
TEST(CodexOfficialHome, HostileSchemasAndCompanionsEndByTheDeadline) {
  struct Case {
    const char* name;
    std::function<void(OfficialCodexHome&)> setUp;
    std::function<std::string(const std::string& officialHome)> expected;
  } cases[] = {
      {"a trigger on threads that never ends, fired by the row copy of the third thread",
       [](OfficialCodexHome& official) {
         official.execState(std::string(kForever) + "CREATE TRIGGER endless AFTER INSERT ON threads WHEN NEW.id = '" +
                            threadId(3) + "' BEGIN SELECT count(*) FROM forever; END");
       },
       [](const std::string&) { return std::string("imported=0 skipped=0 deferred=3 error=none\n"); }},
      {"a trigger on the migrations that never ends, fired by the clone",
       [](OfficialCodexHome& official) {
         official.execState(
             std::string(kForever) +
             "CREATE TRIGGER endless AFTER INSERT ON _sqlx_migrations BEGIN SELECT count(*) FROM forever; END");
       },
       [](const std::string&) {
         return std::string(
             "imported=0 skipped=0 deferred=0 error=none\n"
             "codex: interrupted: history import time budget spent\n");
       }},
      {"a trigger on the goals that never ends, fired by the goal copy of the second thread",
       [](OfficialCodexHome& official) {
         support::execSql(official.home() + "/goals_1.sqlite",
                          std::string(support::kCodexGoalsSchema) + "; INSERT INTO thread_goals VALUES ('" +
                              threadId(1) + "', 'g1', 'One', 'active'), ('" + threadId(2) +
                              "', 'g2', 'Two', 'active');" + kForever +
                              "CREATE TRIGGER endless AFTER INSERT ON thread_goals WHEN NEW.thread_id = '" +
                              threadId(2) + "' BEGIN SELECT count(*) FROM forever; END");
       },
       [](const std::string&) { return std::string("imported=0 skipped=0 deferred=3 error=none\n"); }},
      {"a shared-memory file that is a named pipe",
       [](OfficialCodexHome& official) {
         official.close();
         writeFile(official.statePath() + "-wal", "");
         ASSERT_EQ(::mkfifo((official.statePath() + "-shm").c_str(), 0600), 0);
       },
       [](const std::string& home) {
         return "imported=0 skipped=0 deferred=0 error=none\ncodex: " + home +
                "/state_5.sqlite-shm is not a regular file\n";
       }},
      {"a log that is a symbolic link to a file",
       [](OfficialCodexHome& official) {
         official.close();
         writeFile(official.home() + "/elsewhere", "");
         ASSERT_EQ(::symlink((official.home() + "/elsewhere").c_str(), (official.historyPath() + "-wal").c_str()), 0);
       },
       [](const std::string& home) {
         return "imported=0 skipped=0 deferred=0 error=none\ncodex: " + home +
                "/thread_history_3.sqlite-wal is not a regular file\n";
       }},
  };
  for (const Case& c : cases) {
    Fixture f;
    {
      OfficialCodexHome official(f.officialHome);
      for (int n = 1; n <= 3; ++n) addThread(official, n, 100 - n);
      official.commit();
      c.setUp(official);
    }
    const auto officialBefore = snapshotTree(f.officialHome);
    std::optional<std::string> report = importBounded(f, std::chrono::milliseconds(1000), std::chrono::seconds(60));
    ASSERT_TRUE(report.has_value()) << c.name << ": the import did not end";
    EXPECT_EQ(*report, c.expected(f.officialHome)) << c.name;
    EXPECT_EQ(changedEntries(officialBefore, snapshotTree(f.officialHome)), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(f.temporaries(), std::vector<std::string>{}) << c.name;
    for (const std::string& path : {f.isolatedState(), f.isolatedHistory()}) {
      if (!readFile(path)) continue;
      EXPECT_EQ(queryRows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << c.name << ": " << path;
    }
    if (readFile(f.isolatedState())) {
      EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM threads"), std::vector<std::string>{"0"}) << c.name;
    }
  }
}

// Another process holding the isolated state database's write lock is waited
// for no longer than the deadline: the thread is deferred to the next import,
// not failed after a wait of its own.
TEST(CodexOfficialHome, ALockHeldElsewhereIsWaitedForNoLongerThanTheDeadline) {
  Fixture f;
  {
    OfficialCodexHome official(f.officialHome);
    addThread(official, 1, 5);
  }
  ASSERT_TRUE(importCodexHistory(f.officialHome, f.isolated, f.importedIds,
                                 HistoryDeadline::after(std::chrono::seconds(0)))
                  .error.ok());  // clones the databases, imports nothing
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(f.isolatedState().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  HistoryOutcome outcome = importCodexHistory(f.officialHome, f.isolated, f.importedIds,
                                              HistoryDeadline::after(std::chrono::milliseconds(500)));
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(reportText(outcome), "imported=0 skipped=0 deferred=1 error=none\n");
}

// Homes that Codex or a user's backup can leave, imported whole without a
// change to the official home and without a temporary left behind.
TEST(CodexOfficialHome, HonestHomesImportWhole) {
  struct Case {
    const char* name;
    std::function<void(OfficialCodexHome&)> setUp;
  } cases[] = {
      {"a full-text index (FTS5) in the state database",
       [](OfficialCodexHome& official) {
         official.execState("CREATE VIRTUAL TABLE thread_search USING fts5(title, body)");
         official.execState("INSERT INTO thread_search VALUES ('a', 'b')");
         official.close();
       }},
      {"a full-text index (FTS4) in the history database",
       [](OfficialCodexHome& official) {
         official.execHistory("CREATE VIRTUAL TABLE item_search USING fts4(body)");
         official.execHistory("INSERT INTO item_search VALUES ('b')");
         official.close();
       }},
      {"a log restored without its shared-memory file, holding the newest thread",
       [](OfficialCodexHome& official) {
         official.close();
         const std::string id = threadId(4);
         const std::string relative = "sessions/2025/06/01/" + codexRolloutName(id);
         writeFile(official.home() + "/" + relative, codexRolloutText(id, "openai", 500));
         leaveLog(official.statePath(),
                  "INSERT INTO threads (id, rollout_path, created_at, updated_at, model_provider) VALUES ('" + id +
                      "', '" + official.home() + "/" + relative + "', 1, 200, 'openai')");
         ASSERT_EQ(::unlink((official.statePath() + "-shm").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    Fixture f;
    int listed = 3;
    {
      OfficialCodexHome official(f.officialHome);
      for (int n = 1; n <= 3; ++n) addThread(official, n, 100 - n);
      official.commit();
      c.setUp(official);
      if (readFile(official.statePath() + "-wal")) listed = 4;
    }
    const auto officialBefore = snapshotTree(f.officialHome);
    HistoryOutcome outcome =
        importCodexHistory(f.officialHome, f.isolated, f.importedIds, HistoryDeadline::after(std::chrono::hours(1)));
    EXPECT_EQ(reportText(outcome), "imported=" + std::to_string(listed) + " skipped=0 deferred=0 error=none\n")
        << c.name;
    EXPECT_EQ(changedEntries(officialBefore, snapshotTree(f.officialHome)), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(f.temporaries(), std::vector<std::string>{}) << c.name;
  }
}

// A schema clone stopped by a kill leaves its temporary files beside the
// database it was making. A later import removes those that are stale, and
// only names of exactly that form: not a fresh one (another import may be
// making it), not one of another database, not one that merely looks alike.
TEST(CodexOfficialHome, StaleCloneTemporariesAreRemovedAndNothingElse) {
  Fixture f;
  {
    OfficialCodexHome official(f.officialHome);
    addThread(official, 1, 5);
  }
  support::execSql(f.officialHome + "/goals_1.sqlite", support::kCodexGoalsSchema);
  const std::string token(64, 'a'), other(64, '7');
  const std::vector<std::string> stale = {"state_5.sqlite.velnor-" + token,
                                          "state_5.sqlite.velnor-" + token + "-wal",
                                          "state_5.sqlite.velnor-" + token + "-journal",
                                          "thread_history_3.sqlite.velnor-" + other + "-shm",
                                          "goals_1.sqlite.velnor-" + token,
                                          "goals_1.sqlite.velnor-" + other + "-wal"};
  // A private copy of an official database that a stopped import read.
  const std::string staleCopy = "goals_1.sqlite.velnor-" + std::string(64, 'c');
  const std::vector<std::string> kept = {
      "state_4.sqlite.velnor-" + token,                 // another database's
      "goals_2.sqlite.velnor-" + token,                 // another version's
      "state_5.sqlite.velnor-" + token.substr(1),       // 63 digits
      "state_5.sqlite.velnor-" + std::string(64, 'A'),  // upper case
      "state_5.sqlite.velnor-" + token + "-wal2",
      "state_5.sqlite.velnor-" + other + "-old",
      "notes.velnor-" + token,
  };
  const std::string fresh = "state_5.sqlite.velnor-" + other;  // a running import's
  const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(2);
  const timespec times[2] = {{std::chrono::system_clock::to_time_t(longAgo), 0},
                             {std::chrono::system_clock::to_time_t(longAgo), 0}};
  for (const std::string& name : stale) {
    writeFile(f.isolated + "/" + name, "half a database");
    ASSERT_EQ(::utimensat(AT_FDCWD, (f.isolated + "/" + name).c_str(), times, 0), 0);
  }
  for (const std::string& name : kept) {
    writeFile(f.isolated + "/" + name, "not ours");
    ASSERT_EQ(::utimensat(AT_FDCWD, (f.isolated + "/" + name).c_str(), times, 0), 0);
  }
  writeFile(f.isolated + "/" + fresh, "being made");
  // The last one a copy of the log that was stopped before it was published,
  // where the system names every new file.
  for (const std::string& name : {std::string("goals_1.sqlite"), std::string("goals_1.sqlite-wal"),
                                  std::string("goals_1.sqlite-shm"), ".velnor-history-" + std::string(64, 'd')}) {
    writeFile(f.isolated + "/" + staleCopy + "/" + name, "a copy");
  }
  ASSERT_EQ(::utimensat(AT_FDCWD, (f.isolated + "/" + staleCopy).c_str(), times, 0), 0);

  HistoryOutcome outcome =
      importCodexHistory(f.officialHome, f.isolated, f.importedIds, HistoryDeadline::after(std::chrono::hours(1)));
  EXPECT_EQ(reportText(outcome), "imported=1 skipped=0 deferred=0 error=none\n");
  std::vector<std::string> expected = kept;
  expected.push_back(fresh);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(f.temporaries(), expected);
}

// The file steps of the private copies that the import reads official
// databases through: files it copies into directories named
// <database>.velnor-<token> in the isolated home.
class PrivateCopies {
 public:
  explicit PrivateCopies(std::string isolated) : isolated_(std::move(isolated)) {
    setFileTraceHook([this](FileStep step, const std::string& path) {
      if (path.find(isolated_ + "/") == std::string::npos || path.find(".sqlite.velnor-") == std::string::npos) {
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (step == FileStep::Write) ++begun_;  // once per file, before its bytes are copied
      if (step == FileStep::Link) published_.push_back(baseName(path));
    });
  }
  ~PrivateCopies() { setFileTraceHook({}); }
  PrivateCopies(const PrivateCopies&) = delete;
  PrivateCopies& operator=(const PrivateCopies&) = delete;

  // The copies begun so far.
  int begun() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return begun_;
  }
  // The names of the copies published so far, sorted; cleared by the call.
  std::vector<std::string> takePublished() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> published = std::move(published_);
    published_.clear();
    std::sort(published.begin(), published.end());
    return published;
  }

 private:
  const std::string isolated_;
  mutable std::mutex mutex_;
  int begun_ = 0;
  std::vector<std::string> published_;
};

// A database restored with its log but without its shared memory is read
// through a private copy of the two files: once per database and import, the
// goals database too, whether its isolated twin is cloned from it or only
// opened, and the rows of its log arrive.
TEST(CodexOfficialHome, AnOfficialDatabaseIsCopiedOncePerImport) {
  Fixture f;
  {
    OfficialCodexHome official(f.officialHome);
    for (int n = 1; n <= 2; ++n) addThread(official, n, 100 - n);
    official.close();
    leaveLog(official.statePath(), "UPDATE threads SET title = 'from the log'");
    ASSERT_EQ(::unlink((official.statePath() + "-shm").c_str()), 0);
  }
  const std::string goals = f.officialHome + "/goals_1.sqlite";
  support::execSql(goals, support::kCodexGoalsSchema);
  leaveLog(goals,
           "PRAGMA journal_mode = WAL; INSERT INTO thread_goals VALUES ('" + threadId(1) + "', 'g1', 'One', 'active')");
  ASSERT_EQ(::unlink((goals + "-shm").c_str()), 0);
  const std::vector<std::string> once = {"goals_1.sqlite", "goals_1.sqlite-wal", "state_5.sqlite",
                                         "state_5.sqlite-wal"};

  PrivateCopies copies(f.isolated);
  HistoryOutcome first =
      importCodexHistory(f.officialHome, f.isolated, f.importedIds, HistoryDeadline::after(std::chrono::hours(1)));
  EXPECT_EQ(reportText(first), "imported=2 skipped=0 deferred=0 error=none\n");
  EXPECT_EQ(copies.takePublished(), once) << "the import that clones the databases";
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT DISTINCT title FROM threads"),
            std::vector<std::string>{"from the log"});
  EXPECT_EQ(queryRows(f.isolated + "/goals_1.sqlite", "SELECT thread_id FROM thread_goals"),
            std::vector<std::string>{threadId(1)});

  HistoryOutcome second =
      importCodexHistory(f.officialHome, f.isolated, f.importedIds, HistoryDeadline::after(std::chrono::hours(1)));
  EXPECT_EQ(reportText(second), "imported=0 skipped=0 deferred=0 error=none\n");
  EXPECT_EQ(copies.takePublished(), once) << "an import that opens them";
  EXPECT_EQ(f.temporaries(), std::vector<std::string>{});
}

// A private copy is work like any other: none begins once the deadline has
// passed, and one under way stops at its next look at the deadline. The import
// then ends with a note, leaving no copy and no clone behind.
TEST(CodexOfficialHome, PrivateCopiesStopAtTheDeadline) {
  struct Case {
    const char* name;
    std::size_t logBytes;  // about what the log holds
    int begun;             // the copies begun in all
    // Whether the deadline has passed, given the copies begun and published.
    std::function<bool(int begun, bool databasePublished)> passed;
  };
  const Case cases[] = {
      {"passed before the log's copy begins", 0, 1, [](int, bool published) { return published; }},
      {"passed while the log is copied", std::size_t{40} << 20, 2, [](int begun, bool) { return begun >= 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    {
      OfficialCodexHome official(f.officialHome);
      addThread(official, 1, 5);
      official.close();
      leaveLog(official.statePath(), "INSERT INTO session_model_ids VALUES ('padding', hex(randomblob(" +
                                         std::to_string(c.logBytes / 2) + ")))");
      ASSERT_EQ(::unlink((official.statePath() + "-shm").c_str()), 0);
    }
    PrivateCopies copies(f.isolated);
    std::atomic<bool> databasePublished = false;
    support::ConditionClock clock([&] {
      if (!databasePublished) {
        std::vector<std::string> published = copies.takePublished();
        databasePublished = std::find(published.begin(), published.end(), "state_5.sqlite") != published.end();
      }
      return c.passed(copies.begun(), databasePublished);
    });
    HistoryOutcome outcome = importCodexHistory(f.officialHome, f.isolated, f.importedIds, clock.deadline());
    EXPECT_EQ(reportText(outcome),
              "imported=0 skipped=0 deferred=0 error=none\ncodex: history import time budget spent\n");
    EXPECT_EQ(copies.takePublished(), std::vector<std::string>{}) << "the log's copy was published";
    EXPECT_EQ(copies.begun(), c.begun);
    EXPECT_EQ(f.temporaries(), std::vector<std::string>{});
    EXPECT_FALSE(readFile(f.isolatedState()).has_value());
  }
}

// A transcript line far longer than any provider line is copied as it is, in
// pieces, without being held whole or read as JSON, even when it would name the
// provider; the lines after it are switched as usual.
TEST(CodexOfficialHome, ALineLongerThanAnyFileTheProgramReadsIsCopiedUnread) {
  TempDir tmp;
  const std::string meta = "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"openai\"}}\n";
  const std::string metaVelnor = "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"velnor\"}}\n";
  std::string huge = "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"openai\",\"pad\":\"";
  huge.append(65 << 20, 'x');
  huge += "\"}}\n";
  const std::string source = tmp.join("official/r.jsonl");
  writeFile(source, meta + huge + meta);
  ASSERT_TRUE(copyCodexRollout(source, tmp.join("isolated/r.jsonl")).ok());
  std::optional<std::string> copied = readFile(tmp.join("isolated/r.jsonl"));
  ASSERT_TRUE(copied.has_value());
  EXPECT_TRUE(*copied == metaVelnor + huge + metaVelnor) << "the long line was not copied unchanged";
}

// The thread history commits before the state, so a state commit that fails
// leaves a batch's history rows without the state rows that make its threads
// present. The next import lists those threads again; it must not copy their
// history rows a second time into a table that has no key, where INSERT OR
// IGNORE cannot tell a row already there. The state commit is made to fail by
// a file size limit set, in a child process, just before the second batch, at
// the size the state's write-ahead log has then: the state rows (long titles)
// no longer fit, the thread history's few pages still do.
TEST(CodexOfficialHome, AFailedStateCommitDoesNotDoubleHistoryRowsWithoutAKey) {
  Fixture f;
  {
    OfficialCodexHome official(f.officialHome);
    official.execHistory(
        "DROP TABLE thread_realtime_items;"
        " CREATE TABLE thread_realtime_items (thread_id TEXT NOT NULL, seq INTEGER NOT NULL, body TEXT)");
    for (int n = 1; n <= 6; ++n) addThread(official, n, 100 - n);
    official.execState("UPDATE threads SET title = hex(randomblob(100000))");
  }

  const int status = support::importWithSizeLimitBeforeSecondBatch(
      f.officialHome, f.isolated, f.importedIds, f.isolatedHistory() + "-wal", f.isolatedState() + "-wal",
      [](off_t history, off_t state) -> std::optional<off_t> {
        // The state rows (long titles) no longer fit; the thread history's
        // few pages still do.
        if (history * 4 > state) return std::nullopt;
        return state;
      });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 33) << "imported * 10 + skipped; 100-102: the child failed otherwise";

  HistoryOutcome rerun =
      importCodexHistory(f.officialHome, f.isolated, f.importedIds, HistoryDeadline::after(std::chrono::hours(1)));
  EXPECT_EQ(reportText(rerun), "imported=3 skipped=0 deferred=0 error=none\n");
  std::vector<std::string> once;
  for (int n = 1; n <= 6; ++n) once.push_back(threadId(n) + "|1");
  EXPECT_EQ(queryRows(f.isolatedHistory(), "SELECT thread_id, count(*) FROM thread_realtime_items GROUP BY 1"), once);
}

}  // namespace
}  // namespace velnor
