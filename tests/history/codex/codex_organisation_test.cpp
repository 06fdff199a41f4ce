// What the Codex import carries beside a thread's history: Codex's own setup
// rows, the thread's section, project and read marker, its goal, and the
// profile's memory of the threads it has imported.

#include "history/codex/codex_organisation.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "history/codex/codex_history.h"
#include "history/codex/codex_thread_databases.h"
#include "support/codex_home.h"
#include "support/temp_home.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::codexRolloutName;
using support::codexRolloutText;
using support::OfficialCodexHome;
using support::queryRows;
using support::readFile;
using support::snapshotTree;
using support::TempDir;
using support::writeFile;
using Rows = std::vector<std::string>;

// The id of the section row named Pinned. The schema below inserts it, one test deletes that row
// from the profile, and another puts a thread into it, so they have to agree on one value.
constexpr const char* kPinned = "01984de2-8f74-7c91-a3b2-5c5e937cf318";

std::string threadId(int n) { return support::codexThreadId(n); }

// The tables of a state database made by Codex that the test fixture's
// schema lacks, with the rows Codex's own setup writes.
const std::string kOrganisationSchema =
    std::string(
        "CREATE TABLE thread_sections (id TEXT PRIMARY KEY, name TEXT NOT NULL, appearance TEXT);"
        "INSERT INTO thread_sections VALUES ('") +
    kPinned +
    "', 'Pinned', NULL), ('section-1', 'Work', 'blue');"
    "CREATE TABLE backfill_state (id INTEGER PRIMARY KEY CHECK (id = 1), status TEXT NOT NULL,"
    " last_watermark TEXT, last_success_at INTEGER, updated_at INTEGER NOT NULL);"
    "INSERT INTO backfill_state VALUES (1, 'complete', NULL, 1700000000, 1700000000);"
    "CREATE TABLE projects (id TEXT PRIMARY KEY, name TEXT NOT NULL, metadata TEXT NOT NULL DEFAULT '{}',"
    " position INTEGER NOT NULL, created_at_ms INTEGER NOT NULL, updated_at_ms INTEGER NOT NULL);"
    "INSERT INTO projects VALUES ('project-1', 'Velnor', '{}', 0, 1, 2), ('project-2', 'Other', '{}', 1, 1, 2);"
    "CREATE TABLE project_roots (project_id TEXT NOT NULL, position INTEGER NOT NULL, path TEXT NOT NULL,"
    " PRIMARY KEY (project_id, position));"
    "INSERT INTO project_roots VALUES ('project-1', 0, '/work/project'), ('project-2', 0, '/elsewhere');"
    "CREATE TABLE thread_read_receipts (thread_id TEXT PRIMARY KEY NOT NULL, first_unread_turn TEXT,"
    " revision TEXT NOT NULL, last_published_turn TEXT);";

const std::string kGoalsSchema = support::kCodexGoalsSchema;

// Members are initialised in the order they are declared: tmp has to come first because the paths
// are made from it, and profile before the two paths built on it. The list of imported ids lies
// beside codex-home inside the profile, so removing the profile removes both the databases and
// that memory.
struct Fixture {
  TempDir tmp;
  std::string officialHome = tmp.join("official");
  std::string profile = tmp.join("profile");
  std::string isolated = profile + "/codex-home";
  std::string importedIds = profile + "/history-imported";

  // Can be called repeatedly on one fixture: each call continues from what the previous one left
  // in the profile, and from what the test changed there in between. The hour is far more than
  // these few small threads need, so the deadline should not defer any of them.
  HistoryOutcome import() {
    return importCodexHistory(officialHome, isolated, importedIds, HistoryDeadline::after(std::chrono::hours(1)));
  }
  std::string isolatedState() const { return isolated + "/state_5.sqlite"; }
};

// Threads 1..n with rollouts, of provider openai, newest first by number.
void addThreads(OfficialCodexHome& official, int n) {
  for (int i = 1; i <= n; ++i) {
    const std::string id = threadId(i);
    const std::string relative = "sessions/2025/06/01/" + codexRolloutName(id);
    writeFile(official.home() + "/" + relative, codexRolloutText(id, "openai", 300));
    // Thread 1 gets the time 99, thread 2 gets 98 and so on, so a higher number means an older
    // thread. The order of the ids expected in the imported-ids file further down matches this.
    official.addThread({id, "openai", relative, 100 - i});
  }
}

// For imports that should go through without any remark. The ASSERT returns from this helper only,
// so after a failed import the calling test still runs its remaining checks.
void expectImported(const HistoryOutcome& outcome, std::int64_t imported) {
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  EXPECT_EQ(outcome.report.imported, imported);
  // Including existing in the sum means that a thread already in the profile, or one remembered
  // and since deleted, must not show up in the report at all, not even as existing.
  EXPECT_EQ(outcome.report.existing + outcome.report.skipped + outcome.report.deferred, 0);
  EXPECT_EQ(outcome.report.notes, Rows{});
}

// The rule is per table, not per row: an empty setup table is filled from the official one, and a
// table holding even one row is left as it is. The three imports cover a fresh clone, a table the
// user edited, and a table emptied afterwards.
TEST(CodexOrganisation, SetupRowsFillEmptyTablesAndLeaveFilledOnesAlone) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  official.execState(kOrganisationSchema);
  official.close();

  // A fresh clone gets Codex's setup rows even with no thread to import.
  expectImported(f.import(), 0);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id, name FROM thread_sections ORDER BY name"),
            (Rows{std::string(kPinned) + "|Pinned", "section-1|Work"}));
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT * FROM backfill_state"),
            (Rows{"1|complete|NULL|1700000000|1700000000"}));
  // Projects are no setup rows. They come along only with a thread that refers to them, and no
  // thread was imported here.
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM projects"), Rows{"0"});

  // What the user changed since stays: a renamed section, a removed one, and
  // Codex's own backfill state.
  support::execSql(f.isolatedState(),
                   "UPDATE thread_sections SET name = 'Mine' WHERE id = 'section-1';"
                   "DELETE FROM thread_sections WHERE id = '" +
                       std::string(kPinned) +
                       "';"
                       "UPDATE backfill_state SET status = 'pending'");
  expectImported(f.import(), 0);
  // One remaining row is enough to count as filled. Inserting the official rows one by one where
  // their id is missing would bring the deleted Pinned section back here.
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id, name FROM thread_sections"), Rows{"section-1|Mine"});
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT status FROM backfill_state"), Rows{"pending"});

  // A profile cloned without the rows is repaired by the next import.
  support::execSql(f.isolatedState(), "DELETE FROM thread_sections; DELETE FROM backfill_state");
  expectImported(f.import(), 0);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT count(*) FROM thread_sections"), Rows{"2"});
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT status FROM backfill_state"), Rows{"complete"});
}

// A reference is kept only if the row it points to exists in the official database, and is
// otherwise cleared, so that no imported thread points at nothing. Each of the three threads has a
// different mix of valid and dangling references.
TEST(CodexOrganisation, ThreadsKeepTheSectionAndProjectWhoseRowsCouldBeCopied) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  official.execState(kOrganisationSchema);
  addThreads(official, 3);
  const std::string t1 = threadId(1), t2 = threadId(2), t3 = threadId(3);
  // t1: in section-1 and project-1 (the fixture's values). t2: pinned, in a
  // project the official database lacks. t3: refers to a section that is gone.
  official.execState("UPDATE threads SET thread_section_id = '" + std::string(kPinned) +
                     "', section_position = 3, project_id = 'gone' WHERE id = '" + t2 +
                     "';"
                     "UPDATE threads SET thread_section_id = 'gone' WHERE id = '" +
                     t3 +
                     "';"
                     "INSERT INTO thread_read_receipts VALUES ('" +
                     t1 +
                     "', 'turn-1', 'rev-1', 'turn-2'),"
                     " ('" +
                     threadId(9) + "', 'turn-9', 'rev-9', NULL)");
  official.close();
  const auto officialBefore = snapshotTree(f.officialHome);

  expectImported(f.import(), 3);
  // quote() puts text in quotes and leaves NULL bare, so a cleared column cannot be mistaken for a
  // string. For t3 the position and entry time are cleared together with the section, as they mean
  // nothing without it, while its valid project stays. For t2 only the project is cleared.
  EXPECT_EQ(queryRows(f.isolatedState(),
                      "SELECT id, quote(thread_section_id), quote(section_position), quote(section_entered_at_ms),"
                      " quote(project_id) FROM threads ORDER BY id"),
            (Rows{t1 + "|'section-1'|7|1700000000000|'project-1'", t2 + "|'" + kPinned + "'|3|1700000000000|NULL",
                  t3 + "|NULL|NULL|NULL|'project-1'"}));
  // Only project-1 is used by an imported thread, so project-2 and its root stay behind. The
  // receipt of thread 9, which is not among the threads imported, is left out in the same way.
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT * FROM projects"), (Rows{"project-1|Velnor|{}|0|1|2"}));
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT * FROM project_roots"), (Rows{"project-1|0|/work/project"}));
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT * FROM thread_read_receipts"), (Rows{t1 + "|turn-1|rev-1|turn-2"}));
  EXPECT_EQ(snapshotTree(f.officialHome), officialBefore);
}

// Goals follow the threads that were really imported, not those the official databases mention.
// Thread 2 has another provider and thread 3 has lost its rollout, so of three goals and two
// deferrals only those of thread 1 may arrive.
TEST(CodexOrganisation, GoalsOfImportedThreadsAreCopiedIntoAClonedGoalsDatabase) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreads(official, 1);
  official.addThread({threadId(2), "azure", "sessions/x.jsonl", 1});         // never listed
  official.addThread({threadId(3), "openai", "sessions/missing.jsonl", 2});  // fails
  official.close();
  const std::string t1 = threadId(1), t2 = threadId(2), t3 = threadId(3);
  support::execSql(f.officialHome + "/goals_1.sqlite", kGoalsSchema + "INSERT INTO thread_goals VALUES ('" + t1 +
                                                           "', 'g1', 'Finish', 'active'), ('" + t2 +
                                                           "', 'g2', 'Other', 'paused'), ('" + t3 +
                                                           "', 'g3', 'Third', 'active');"
                                                           "INSERT INTO thread_goal_continuation_deferrals VALUES ('" +
                                                           t1 + "'), ('" + t2 + "')");
  // The text is no SQLite database, so an attempt to use it would be likely to fail. The exact
  // list of notes below and the absent copy show that only the latest version was taken.
  support::writeFile(f.officialHome + "/goals_0.sqlite", "an older version, never opened");
  const auto officialBefore = snapshotTree(f.officialHome);

  HistoryOutcome outcome = f.import();
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  EXPECT_EQ(outcome.report.imported, 1);
  // The missing rollout costs its own thread and leaves one note, while the import as a whole
  // still succeeds. That note is why expectImported, which demands none, is not used here.
  EXPECT_EQ(outcome.report.notes, Rows{"codex: " + t3 + ": rollout file not found"});
  const std::string goals = f.isolated + "/goals_1.sqlite";
  EXPECT_EQ(queryRows(goals, "SELECT * FROM thread_goals"), (Rows{t1 + "|g1|Finish|active"}));
  EXPECT_EQ(queryRows(goals, "SELECT * FROM thread_goal_continuation_deferrals"), (Rows{t1}));
  EXPECT_EQ(queryRows(goals, "SELECT count(*) FROM goal_settings"), Rows{"0"});  // no thread_id column
  // The migration row is there although it belongs to no thread: it comes with the cloned schema,
  // unlike the rows of goal_settings.
  EXPECT_EQ(queryRows(goals, "SELECT version FROM _sqlx_migrations"), Rows{"1"});
  EXPECT_FALSE(readFile(f.isolated + "/goals_0.sqlite"));
  EXPECT_EQ(snapshotTree(f.officialHome), officialBefore);
}

// A thread whose goal cannot be copied is skipped whole: none of its rows
// commit with its batch, in any database, so that the next import lists it
// again and copies its goal with the rest.
TEST(CodexOrganisation, AThreadWhoseGoalFailsLeavesNoRowsAndIsImportedLater) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreads(official, 3);
  official.close();
  const std::string t1 = threadId(1), t2 = threadId(2), t3 = threadId(3);
  const std::string officialGoals = f.officialHome + "/goals_1.sqlite";
  // The refusal is part of the schema, so the isolated clone refuses too.
  support::execSql(officialGoals, kGoalsSchema + "INSERT INTO thread_goals VALUES ('" + t1 +
                                      "', 'g1', 'One', 'active'), ('" + t2 + "', 'g2', 'Two', 'active'), ('" + t3 +
                                      "', 'g3', 'Three', 'active');"
                                      "CREATE TRIGGER refuse BEFORE INSERT ON thread_goals WHEN NEW.thread_id = '" +
                                      t2 + "' BEGIN SELECT RAISE(ABORT, 'goal refused'); END");

  HistoryOutcome outcome = f.import();
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  EXPECT_EQ(outcome.report.imported, 2);
  EXPECT_EQ(outcome.report.skipped, 1);
  EXPECT_EQ(outcome.report.notes, Rows{"codex: " + t2 + ": goal refused"});
  const std::string goals = f.isolated + "/goals_1.sqlite";
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY id"), (Rows{t1, t3}));
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT session_id FROM session_model_ids ORDER BY 1"), (Rows{t1, t3}));
  EXPECT_EQ(
      queryRows(f.isolated + "/thread_history_3.sqlite", "SELECT DISTINCT thread_id FROM thread_items ORDER BY 1"),
      (Rows{t1, t3}));
  EXPECT_EQ(queryRows(goals, "SELECT thread_id FROM thread_goals ORDER BY 1"), (Rows{t1, t3}));
  EXPECT_EQ(readFile(f.importedIds), t1 + "\n" + t3 + "\n");

  // Once the goal can be copied, the thread comes whole.
  support::execSql(goals, "DROP TRIGGER refuse");
  expectImported(f.import(), 1);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY id"), (Rows{t1, t2, t3}));
  EXPECT_EQ(queryRows(goals, "SELECT * FROM thread_goals WHERE thread_id = '" + t2 + "'"),
            (Rows{t2 + "|g2|Two|active"}));
}

// Goals are an extra: whether there are none or the versions differ, the thread itself is still
// imported. Only the mismatch is worth a note.
TEST(CodexOrganisation, GoalsDatabasesThatCannotBeMatchedArePassedOver) {
  struct Case {
    const char* name;
    const char* official;  // goals database of the official home, or none
    const char* isolated;  // goals database already in the isolated home, or none
    Rows notes;
  };
  const Case cases[] = {
      {"the official home has none", nullptr, nullptr, {}},
      {"the homes' versions differ",
       "goals_2.sqlite",
       "goals_1.sqlite",
       {"codex: goals_2.sqlite: official and Velnor Codex databases have different versions"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    OfficialCodexHome official(f.officialHome);
    addThreads(official, 1);
    official.close();
    if (c.official) support::execSql(f.officialHome + "/" + c.official, kGoalsSchema);
    // The home has to exist before a goals database can be created in it, ahead of the first
    // import.
    std::filesystem::create_directories(f.isolated);
    if (c.isolated) support::execSql(f.isolated + "/" + c.isolated, kGoalsSchema);
    HistoryOutcome outcome = f.import();
    ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
    EXPECT_EQ(outcome.report.imported, 1);
    EXPECT_EQ(outcome.report.notes, c.notes);
    Rows goals;
    for (const std::string& name : support::listDir(f.isolated)) {
      // Matching the prefix alone also catches companions and temporaries, such as
      // goals_2.sqlite-wal, so the comparison below proves that nothing of the official version
      // was left beside the isolated one.
      if (name.rfind("goals_", 0) == 0) goals.push_back(name);
    }
    EXPECT_EQ(goals, c.isolated ? Rows{c.isolated} : Rows{});
  }
}

// A thread is passed over if it is in the isolated state database or in the imported-ids file. The
// file is what tells a thread the user deleted from one that was never imported.
TEST(CodexImportedIds, AThreadTheUserDeletedStaysDeletedUntilTheProfileStartsOver) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreads(official, 3);
  official.close();
  const std::string t1 = threadId(1), t2 = threadId(2), t3 = threadId(3);
  expectImported(f.import(), 3);
  EXPECT_EQ(readFile(f.importedIds), t1 + "\n" + t2 + "\n" + t3 + "\n");
  EXPECT_EQ(support::modeOf(f.importedIds), 0600);

  // The user deletes t2 in the isolated profile: it is not imported, not counted.
  support::execSql(f.isolatedState(), "DELETE FROM threads WHERE id = '" + t2 + "'");
  expectImported(f.import(), 0);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY id"), (Rows{t1, t3}));

  // An import that committed t3 but ended before recording it: the next
  // import records it without importing it again.
  writeFile(f.importedIds, t1 + "\n" + t2 + "\n" + t3.substr(0, 10), 0600);
  expectImported(f.import(), 0);
  // The cut line is closed with a newline before the whole id is appended. Without it, the
  // fragment and the new id would run together into one line that matches no thread.
  EXPECT_EQ(readFile(f.importedIds), t1 + "\n" + t2 + "\n" + t3.substr(0, 10) + "\n" + t3 + "\n");
  // With its row gone, only the line just appended can keep t3 out, so this shows that the
  // repaired record is really read.
  support::execSql(f.isolatedState(), "DELETE FROM threads WHERE id = '" + t3 + "'");
  expectImported(f.import(), 0);

  // A new official thread is imported alone.
  const std::string t4 = threadId(4);
  const std::string t4Rollout = f.officialHome + "/sessions/2025/06/01/" + codexRolloutName(t4);
  writeFile(t4Rollout, codexRolloutText(t4, "openai", 300));
  support::execSql(official.statePath(),
                   "INSERT INTO threads (id, rollout_path, created_at, updated_at, model_provider) VALUES ('" + t4 +
                       "', '" + t4Rollout + "', 200, 200, 'openai')");
  // Of the four official threads, t1 is present and t2 and t3 are remembered, which leaves t4.
  expectImported(f.import(), 1);
  EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY id"), (Rows{t1, t4}));

  // Deleting the whole profile starts over.
  std::filesystem::remove_all(f.profile);
  // The databases and the memory went together, so t2 and t3, deleted earlier, return as well.
  expectImported(f.import(), 4);
}

// The memory describes the isolated state database. When that database is
// made anew (the user cleared codex-home, or Codex removed a damaged
// database), every official thread is imported again; while it lives, a
// thread the user deleted stays deleted, whatever else is removed.
TEST(CodexImportedIds, TheMemoryStartsOverWithTheStateDatabase) {
  struct Case {
    const char* name;
    std::function<void(const Fixture&)> remove;
    std::int64_t imported;
  };
  const Case cases[] = {
      {"codex-home cleared", [](const Fixture& f) { std::filesystem::remove_all(f.isolated); }, 3},
      {"the state database removed",
       [](const Fixture& f) {
         for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.isolatedState() + suffix);
       },
       3},
      {"the thread-history database removed",
       [](const Fixture& f) {
         for (const char* suffix : {"", "-wal", "-shm"}) {
           std::filesystem::remove(f.isolated + "/thread_history_3.sqlite" + suffix);
         }
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    OfficialCodexHome official(f.officialHome);
    addThreads(official, 3);
    official.close();
    const std::string t1 = threadId(1), t2 = threadId(2), t3 = threadId(3);
    expectImported(f.import(), 3);
    support::execSql(f.isolatedState(), "DELETE FROM threads WHERE id = '" + t2 + "'");
    expectImported(f.import(), 0);

    c.remove(f);
    expectImported(f.import(), c.imported);
    EXPECT_EQ(queryRows(f.isolatedState(), "SELECT id FROM threads ORDER BY id"),
              c.imported ? (Rows{t1, t2, t3}) : (Rows{t1, t3}));
    EXPECT_EQ(readFile(f.importedIds), t1 + "\n" + t2 + "\n" + t3 + "\n");
  }
}

// Going on as if the list were empty would bring back threads the user had deleted, so the import
// has to fail with an error rather than add a note. The list is made unreadable by a symbolic link
// in its place, although the link's target exists.
TEST(CodexImportedIds, AMemoryThatCannotBeReadStopsTheImport) {
  Fixture f;
  OfficialCodexHome official(f.officialHome);
  addThreads(official, 1);
  official.close();
  writeFile(f.tmp.join("elsewhere"), "");
  std::filesystem::create_directories(f.profile);
  std::filesystem::create_symlink(f.tmp.join("elsewhere"), f.importedIds);
  HistoryOutcome outcome = f.import();
  EXPECT_FALSE(outcome.error.ok());
  EXPECT_EQ(outcome.report.imported, 0);
  // The target is still there and still empty, so no ids were written through the link.
  EXPECT_EQ(readFile(f.tmp.join("elsewhere")), "");
}

}  // namespace
}  // namespace velnor
