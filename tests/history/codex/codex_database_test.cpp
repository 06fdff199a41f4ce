/*
 * Tests how the newest Codex databases are picked by file name, how their schemas are cloned into
 * an isolated home, and how the official files are then read without being altered. The tests
 * build an official home in a temporary directory, run the code on it, and compare directory
 * listings, schema rows or tree snapshots taken before and after. Picking a name comes first:
 * codexDatabases needs one state and one thread history name from the official home before it
 * compares them with the isolated ones or clones. openCodexDatabase then joins an isolated
 * database with its official counterpart on one connection.
 */
#include "history/codex/codex_database.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "sqlite/sqlite_uri.h"
#include "support/codex_home.h"
#include "support/temp_home.h"
#include "support/tree_changes.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::changedEntries;
using support::CodexHomeOptions;
using support::leaveLog;
using support::listDir;
using support::modeOf;
using support::OfficialCodexHome;
using support::queryRows;
using support::snapshotTree;
using support::TempDir;
using support::writeFile;

// Counted from the moment of the call, so a case gets a fresh hour and the time limit plays no
// part in its result.
HistoryDeadline farDeadline() { return HistoryDeadline::after(std::chrono::hours(1)); }

// Ordering by rowid gives the order in which the schema entries were stored. The LIKE pattern
// drops SQLite's own entries but keeps _sqlx_migrations, whose name starts with an underscore.
const char* kSchemaRows =
    "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid";

// Matches ".velnor-" anywhere in an entry's name, directly inside `dir`. An empty result means
// that a finished clone left no working file beside the databases.
std::vector<std::string> cloneLeftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : listDir(dir)) {
    if (name.find(".velnor-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// The result maps a kind to a file name. As text "3" sorts after "12", so picking state_12 proves
// a numeric comparison. state_5 and state_05 are both version 5, and state_05 wins because '0'
// sorts before '5', although state_5 is written first. The 20-digit version exceeds
// 18446744073709551615, the greatest 64-bit value, and loses even to version 1.
TEST(LatestCodexDatabases, PicksTheGreatestVersionOfEachKind) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    // A kind without a usable file has no key at all, rather than an empty name.
    std::map<std::string, std::string> chosen;
  } cases[] = {
      {"versions compare as numbers",
       {"state_3.sqlite", "state_12.sqlite", "thread_history_2.sqlite"},
       {{"state", "state_12.sqlite"}, {"thread_history", "thread_history_2.sqlite"}}},
      {"equal versions keep the first name", {"state_5.sqlite", "state_05.sqlite"}, {{"state", "state_05.sqlite"}}},
      {"version beyond 64 bits is passed over",
       {"state_99999999999999999999.sqlite", "state_1.sqlite"},
       {{"state", "state_1.sqlite"}}},
      {"near misses are no databases",
       {"state_5.sqlite-wal", "STATE_6.sqlite", "state_7.sqlite.bak", "state_.sqlite", "state_-1.sqlite",
        "logs_2.sqlite", "xstate_8.sqlite", "thread_history_x.sqlite"},
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The content is no SQLite database, so the choice cannot depend on opening the files.
    for (const std::string& f : c.files) writeFile(dir.join(f), "x");
    EXPECT_EQ(latestCodexDatabases(dir.path()), c.chosen) << c.name;
  }
}

// The directory and the symlink carry greater versions than the one regular state file, so
// accepting either would change the answer. The FIFO is the sole thread history candidate, so that
// key must be absent.
TEST(LatestCodexDatabases, TakesOnlyRegularFiles) {
  TempDir dir;
  writeFile(dir.join("state_3.sqlite"), "x");
  ASSERT_EQ(::mkdir(dir.join("state_9.sqlite").c_str(), 0700), 0);
  // The link resolves to a regular file in the same directory. A check that followed links would
  // pick version 10 here.
  ASSERT_EQ(::symlink("state_3.sqlite", dir.join("state_10.sqlite").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.join("thread_history_4.sqlite").c_str(), 0600), 0);
  EXPECT_EQ(latestCodexDatabases(dir.path()), (std::map<std::string, std::string>{{"state", "state_3.sqlite"}}));
  // A missing directory, and a path that names a file, both count as holding no databases.
  EXPECT_TRUE(latestCodexDatabases(dir.join("missing")).empty());
  EXPECT_TRUE(latestCodexDatabases(dir.join("state_3.sqlite")).empty());
}

// The single-kind lookup returns a bare name, or an empty string when nothing fits. Version 12
// wins over 3, while the directory with version 20 and the state file with version 40 must not
// count.
TEST(LatestCodexDatabase, ComparesTheVersionsOfAnyKindAsNumbers) {
  TempDir dir;
  for (const char* name : {"goals_3.sqlite", "goals_12.sqlite", "goals_x.sqlite", "goals_.sqlite",
                           "goals_99999999999999999999.sqlite", "goals_5.sqlite-wal", "state_40.sqlite"}) {
    writeFile(dir.join(name), "");
  }
  std::filesystem::create_directory(dir.join("goals_20.sqlite"));
  EXPECT_EQ(latestCodexDatabase(dir.path(), "goals"), "goals_12.sqlite");
  EXPECT_EQ(latestCodexDatabase(dir.join("missing"), "goals"), "");
}

TEST(CodexDatabases, ClonesBothSchemasIntoAnEmptyIsolatedHome) {
  TempDir tmp;
  OfficialCodexHome official(tmp.join("official"));
  official.addThread({"11111111-1111-1111-1111-111111111111", "openai", "sessions/a.jsonl", 5});
  official.close();
  const std::string isolated = tmp.join("profile/codex-home");

  // The isolated home does not exist yet, so this call has to create it, open to its owner alone.
  Result<CodexDatabaseNames> names = codexDatabases(official.home(), isolated, farDeadline());
  ASSERT_TRUE(names.ok()) << names.error().text();
  EXPECT_EQ(names->state, "state_5.sqlite");
  EXPECT_EQ(names->threadHistory, "thread_history_3.sqlite");
  EXPECT_EQ(modeOf(isolated), 0700);
  // The listing is exact, so a journal or log file left beside the clones would fail here too.
  EXPECT_EQ(listDir(isolated), (std::vector<std::string>{"state_5.sqlite", "thread_history_3.sqlite"}));

  for (const char* name : {"state_5.sqlite", "thread_history_3.sqlite"}) {
    const std::string mine = isolated + "/" + name, theirs = official.home() + "/" + name;
    // Tables first, then indexes, views and triggers, each in official order.
    std::vector<std::string> expected;
    // Regroups the official rows by type while keeping their order within a type. Official rows
    // table a, index i, table b are expected in the clone as a, b, i.
    for (const char* type : {"table", "index", "view", "trigger"}) {
      for (const std::string& row : queryRows(theirs, std::string(kSchemaRows))) {
        // Searching from position 0 tests for a prefix, and the "|" ends the type column.
        if (row.rfind(std::string(type) + "|", 0) == 0) expected.push_back(row);
      }
    }
    EXPECT_EQ(queryRows(mine, kSchemaRows), expected) << name;
    // The migration table is the exception to an empty clone: its rows must match the official
    // ones.
    EXPECT_EQ(queryRows(mine, "SELECT * FROM _sqlx_migrations"), queryRows(theirs, "SELECT * FROM _sqlx_migrations"));
  }
  const std::string state = isolated + "/state_5.sqlite";
  // The official home had a thread added above, so a zero count for threads shows that its rows
  // were left behind.
  for (const char* table : {"threads", "thread_dynamic_tools", "session_model_ids", "logs"}) {
    EXPECT_EQ(queryRows(state, std::string("SELECT count(*) FROM ") + table), std::vector<std::string>{"0"}) << table;
  }
  EXPECT_EQ(queryRows(isolated + "/thread_history_3.sqlite", "SELECT count(*) FROM thread_items"),
            std::vector<std::string>{"0"});
  EXPECT_TRUE(cloneLeftovers(isolated).empty());

  // Matching names: nothing more to do, the databases stay as they are.
  auto before = snapshotTree(isolated);
  ASSERT_TRUE(codexDatabases(official.home(), isolated, farDeadline()).ok());
  EXPECT_EQ(changedEntries(before, snapshotTree(isolated)), std::vector<std::string>{});
}

// One differing kind is enough to stop, and names are compared exactly: state_05 does not match
// state_5 although both mean version 5. A failure must leave both homes as they were.
TEST(CodexDatabases, StopsWhenTheHomesDisagree) {
  struct Case {
    const char* name;
    std::vector<std::string> officialFiles, isolatedFiles;
    const Sentinel* error;
  } cases[] = {
      {"official home lacks thread history", {"state_5.sqlite"}, {}, &errNoOfficialCodexHistory},
      {"official home lacks state", {"thread_history_3.sqlite"}, {}, &errNoOfficialCodexHistory},
      {"official home empty", {}, {}, &errNoOfficialCodexHistory},
      {"isolated older", {"state_6.sqlite", "thread_history_3.sqlite"}, {"state_5.sqlite"}, &errCodexDatabaseVersions},
      {"isolated newer", {"state_5.sqlite", "thread_history_3.sqlite"}, {"state_6.sqlite"}, &errCodexDatabaseVersions},
      {"same number spelled otherwise",
       {"state_5.sqlite", "thread_history_3.sqlite"},
       {"state_05.sqlite"},
       &errCodexDatabaseVersions},
      {"thread history differs",
       {"state_5.sqlite", "thread_history_3.sqlite"},
       {"state_5.sqlite", "thread_history_4.sqlite"},
       &errCodexDatabaseVersions},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    // With an empty list this loop writes nothing, so in the "official home empty" case the
    // directory itself is absent.
    for (const std::string& f : c.officialFiles) writeFile(tmp.join("official/" + f), "not read");
    for (const std::string& f : c.isolatedFiles) writeFile(tmp.join("isolated/" + f), "kept");
    auto before = snapshotTree(tmp.path());
    Result<CodexDatabaseNames> names = codexDatabases(tmp.join("official"), tmp.join("isolated"), farDeadline());
    ASSERT_FALSE(names.ok()) << c.name;
    EXPECT_TRUE(names.error().is(*c.error)) << c.name << ": " << names.error().text();
    EXPECT_EQ(changedEntries(before, snapshotTree(tmp.path())), std::vector<std::string>{}) << c.name;
  }
  EXPECT_EQ(Error(errNoOfficialCodexHistory).text(), "no official Codex history");
  EXPECT_EQ(Error(errCodexDatabaseVersions).text(), "official and Velnor Codex databases have different versions");
}

TEST(CloneCodexSchema, FailureLeavesNothingUnderAnyName) {
  TempDir tmp;
  // An official database without _sqlx_migrations, and one that is no database.
  writeFile(tmp.join("official/notes.txt"), "");
  support::execSql(tmp.join("official/state_5.sqlite"), "CREATE TABLE threads (id TEXT PRIMARY KEY)");
  writeFile(tmp.join("official/thread_history_3.sqlite"), std::string(4096, 'z'));
  for (const char* name : {"state_5.sqlite", "thread_history_3.sqlite", "missing_1.sqlite"}) {
    Status s = cloneCodexSchema(tmp.join(std::string("official/") + name), tmp.join(std::string("isolated/") + name),
                                farDeadline());
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_FALSE(s.error().text().empty()) << name;
    EXPECT_EQ(listDir(tmp.join("isolated")), std::vector<std::string>{}) << name;
  }
  // Both official names are present and well formed, so this call gets past the name checks and
  // fails while cloning.
  EXPECT_FALSE(codexDatabases(tmp.join("official"), tmp.join("isolated"), farDeadline()).ok());
  EXPECT_EQ(listDir(tmp.join("isolated")), std::vector<std::string>{});
}

// A file already under the final name wins. The clone still reports success, and it neither
// replaces that file nor leaves its own working copy behind.
TEST(CloneCodexSchema, KeepsAFileThatAppearedUnderTheFinalName) {
  TempDir tmp;
  OfficialCodexHome official(tmp.join("official"));
  official.close();
  writeFile(tmp.join("isolated/state_5.sqlite"), "someone else's");
  ASSERT_TRUE(cloneCodexSchema(official.statePath(), tmp.join("isolated/state_5.sqlite"), farDeadline()).ok());
  EXPECT_EQ(support::readFile(tmp.join("isolated/state_5.sqlite")), "someone else's");
  EXPECT_EQ(listDir(tmp.join("isolated")), std::vector<std::string>{"state_5.sqlite"});
}

TEST(OpenCodexDatabase, AttachesTheOfficialDatabaseReadOnly) {
  TempDir tmp;
  // Spaces and "#" in the paths are percent-encoded in the URIs.
  OfficialCodexHome official(tmp.join("my #official home"));
  official.addThread({"22222222-2222-2222-2222-222222222222", "openai", "sessions/x.jsonl", 1});
  official.close();
  const std::string isolated = tmp.join("iso #home");
  ASSERT_TRUE(codexDatabases(official.home(), isolated, farDeadline()).ok());

  Result<CodexDatabase> db = openCodexDatabase(isolated + "/state_5.sqlite", official.statePath(), farDeadline());
  ASSERT_TRUE(db.ok()) << db.error().text();
  // The isolated threads table is empty after cloning, so a count of 1 proves that src is the
  // official database.
  Result<SqlRow> row = db->sqlite.queryRow("SELECT count(*) FROM src.threads");
  ASSERT_TRUE(row.ok()) << row.error().text();
  EXPECT_EQ((*row)[0], std::optional<std::string>("1"));
  Status write = db->sqlite.exec("DELETE FROM src.threads");
  ASSERT_FALSE(write.ok());
  EXPECT_NE(write.error().text().find("readonly"), std::string::npos) << write.error().text();
  // The same connection can still write to main, so the read-only limit applies to the attached
  // database alone.
  EXPECT_TRUE(db->sqlite.exec("INSERT INTO main.session_model_ids VALUES ('a', 'b')").ok());

  EXPECT_FALSE(openCodexDatabase(isolated + "/state_6.sqlite", official.statePath(), farDeadline()).ok());
  EXPECT_FALSE(openCodexDatabase(isolated + "/state_5.sqlite", tmp.join("nowhere/state_5.sqlite"), farDeadline()).ok());
}

// Reading an official database never adds, changes or removes a file beside
// it, whether it keeps a rollback journal, is in WAL mode with no log (closed
// cleanly), or has a log that a killed application left behind, whose rows
// are read too.
TEST(OfficialDatabaseURI, ReadsWithoutChangingTheOfficialHome) {
  struct Case {
    const char* name;
    bool wal;
    bool leftoverLog;
  } cases[] = {{"rollback journal", false, false}, {"WAL, closed", true, false}, {"WAL with a log left", true, true}};
  for (const Case& c : cases) {
    TempDir tmp;
    CodexHomeOptions options;
    options.writeAheadLog = c.wal;
    OfficialCodexHome official(tmp.join("official"), options);
    official.addThread({"33333333-3333-3333-3333-333333333333", "openai", "sessions/x.jsonl", 1});
    official.close();
    if (c.leftoverLog) {
      leaveLog(official.statePath(), "INSERT INTO session_model_ids VALUES ('from-the-log', 'm')");
      // Without a log file on disk the case would silently repeat "WAL, closed".
      ASSERT_TRUE(support::readFile(official.statePath() + "-wal").has_value());
    }
    // Taken after the log is left, so the log itself must also survive the read unchanged.
    const auto before = snapshotTree(official.home());
    // The scratch database lies outside the official home, so its own files cannot show up in the
    // comparison.
    Result<SqliteDatabase> db = SqliteDatabase::open(sqliteURI(tmp.join("scratch.sqlite"), "rwc"));
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("ATTACH DATABASE ? AS src", {officialDatabaseURI(official.statePath())}).ok()) << c.name;
    Result<SqlRow> count = db->queryRow("SELECT count(*) FROM src.session_model_ids");
    ASSERT_TRUE(count.ok()) << c.name << ": " << count.error().text();
    // A count of 1 in the leftover log case would mean that the row held in the log was ignored.
    EXPECT_EQ((*count)[0], std::optional<std::string>(c.leftoverLog ? "2" : "1")) << c.name;
    // SQLite may checkpoint or delete a log when a connection closes, so the second snapshot has
    // to come after this.
    ASSERT_TRUE(db->close().ok());
    EXPECT_EQ(changedEntries(before, snapshotTree(official.home())), std::vector<std::string>{}) << c.name;
  }
}

}  // namespace
}  // namespace velnor
