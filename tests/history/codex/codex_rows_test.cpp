/*
 * Checks the helpers that carry Codex rows from one SQLite database to another: identifier
 * quoting, the columns two tables share, the copy of one key's rows and the linking of spawn
 * edges. The database tests build a pair of files from SQL through linked(), then call the helper
 * on a single connection that sees them as main and src. The copy and link tests read main's file
 * back by path to judge the result. For the edges the expected result is not written out but comes
 * from a reference statement run on an identical pair of files.
 */
#include "history/codex/codex_rows.h"

#include <random>

#include <gtest/gtest.h>

#include "sqlite/sqlite_uri.h"
#include "support/codex_home.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::queryRows;
using support::TempDir;

// The result is wrapped in quotes and each inner quote is doubled, so a lone quote becomes four
// characters and an empty name becomes two.
TEST(QuoteIdent, DoublesInnerQuotes) {
  EXPECT_EQ(quoteIdent("threads"), "\"threads\"");
  EXPECT_EQ(quoteIdent("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quoteIdent("\""), "\"\"\"\"");
  EXPECT_EQ(quoteIdent(""), "\"\"");
}

// Two databases given as SQL, the first opened as main and the second
// attached as src.
SqliteDatabase linked(const TempDir& tmp, const std::string& mainSql, const std::string& srcSql) {
  support::execSql(tmp.join("src.sqlite"), srcSql);
  support::execSql(tmp.join("main.sqlite"), mainSql);
  // The "rw" mode of SQLite does not create a file, so main.sqlite has to be built before this
  // open.
  Result<SqliteDatabase> db = SqliteDatabase::open(sqliteURI(tmp.join("main.sqlite"), "rw"));
  // EXPECT and not ASSERT: GoogleTest's fatal checks return without a value, which a function
  // returning a database cannot do.
  EXPECT_TRUE(db.ok());
  EXPECT_TRUE(db->exec("ATTACH DATABASE ? AS src", {officialDatabaseURI(tmp.join("src.sqlite"))}).ok());
  return std::move(*db);
}

// For t, main has d, c, b, a and src has a, b, C, e. Only b and a are in both, and main's order
// puts b first, where src's would put a first.
TEST(CommonColumns, TakesMainsOrderOfTheColumnsBothSidesHave) {
  TempDir tmp;
  SqliteDatabase db =
      linked(tmp, "CREATE TABLE t (d, c, b, a);CREATE TABLE only_main (x);CREATE TABLE \"we\"\"ird\" (q)",
             "CREATE TABLE t (a, b, C, e);CREATE TABLE only_src (x);CREATE TABLE \"we\"\"ird\" (q);"
             "CREATE VIEW v AS SELECT 1 AS x;CREATE TABLE main_missing (y)");
  struct Case {
    const char* table;
    std::vector<std::string> columns;
  } cases[] = {
      {"t", {"b", "a"}},  // byte for byte: c and C differ
      {"only_main", {}},  // src lacks it
      {"only_src", {}},   // main lacks it
      {"v", {}},          // a view is no table
      {"nothing", {}},   {"we\"ird", {"q"}},
  };
  for (const Case& c : cases) {
    Result<std::vector<std::string>> columns = commonColumns(db, c.table);
    // A table missing on either side is a success with an empty list, not an error.
    ASSERT_TRUE(columns.ok()) << c.table << ": " << columns.error().text();
    EXPECT_EQ(*columns, c.columns) << c.table;
  }
}

TEST(CopyCodexRows, CopiesTheKeysRowsWithOverridesAndKeepsWhatIsThere) {
  TempDir tmp;
  // The two threads tables order their columns differently and each has one the other lacks, so a
  // copy by position would put titles into rollout_path.
  SqliteDatabase db =
      linked(tmp,
             "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, model_provider TEXT, title TEXT,"
             " main_only TEXT DEFAULT 'dflt', project_id TEXT);"
             "INSERT INTO threads VALUES ('kept', 'p', 'openai', 'mine', 'm', 'proj')",
             "CREATE TABLE threads (id TEXT PRIMARY KEY, title TEXT, rollout_path TEXT, model_provider TEXT,"
             " src_only TEXT, project_id TEXT);"
             "INSERT INTO threads VALUES ('a', 'title a', '/off/a', 'openai', 's', 'proj');"
             "INSERT INTO threads VALUES ('b', 'title b', '/off/b', 'openai', 's', 'proj');"
             "INSERT INTO threads VALUES ('kept', 'theirs', '/off/k', 'openai', 's', 'proj')");
  CodexColumnCache columns;
  // An override replaces the value read from src, and nullopt stands for SQL NULL. A name outside
  // the shared columns has no effect.
  const CodexOverrides overrides = {{"project_id", std::nullopt},
                                    {"rollout_path", std::string("/iso/a")},
                                    {"model_provider", std::string("velnor")},
                                    {"not_a_column", std::string("ignored")}};
  ASSERT_TRUE(copyCodexRows(db, columns, "threads", "id", "a", overrides).ok());
  // Thread kept is already in main, so its row must survive as it is, overrides included. The next
  // two calls find no row and no table, and both still succeed.
  ASSERT_TRUE(copyCodexRows(db, columns, "threads", "id", "kept", overrides).ok());
  ASSERT_TRUE(copyCodexRows(db, columns, "threads", "id", "missing", overrides).ok());
  ASSERT_TRUE(copyCodexRows(db, columns, "no_such_table", "id", "a", {}).ok());
  // Row a takes its title from src and its path and provider from the overrides. Its project_id
  // 'proj' becomes NULL, and main_only falls to its default because src has no such column.
  EXPECT_EQ(queryRows(tmp.join("main.sqlite"), "SELECT * FROM threads ORDER BY id"),
            (std::vector<std::string>{"a|/iso/a|velnor|title a|dflt|NULL", "kept|p|openai|mine|m|proj"}));
  // The cache holds the shared columns under the table's name, in main's order. An overridden
  // column such as project_id stays in the list.
  EXPECT_EQ(columns["threads"],
            (std::vector<std::string>{"id", "rollout_path", "model_provider", "title", "project_id"}));
  EXPECT_TRUE(columns["no_such_table"].empty());

  // A statement that fails is an error.
  ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON threads WHEN NEW.id = 'b'"
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                  .ok());
  // Thread b is in src but not yet in main, so its insert reaches the trigger, whose message must
  // come back as the error text.
  Status refused = copyCodexRows(db, columns, "threads", "id", "b", {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "refused");
  // A key column that src lacks: SQLite reads the quoted name as a text, so
  // no row matches and nothing is copied.
  EXPECT_TRUE(copyCodexRows(db, columns, "threads", "thread_id", "a", {}).ok());
}

// The spawn-edge link must insert exactly what the plain IN form inserts, with
// the same collisions, on schemas with and without keys and with values whose
// affinity differs between the two sides.
TEST(LinkCodexSpawnEdges, InsertsExactlyWhatTheInFormInserts) {
  // The reference for the comparison. IN copies an edge once however many threads match, and an
  // edge with a NULL end is left out because NULL IN (...) is not true.
  const std::string inForm =
      "INSERT OR IGNORE INTO main.thread_spawn_edges (parent_thread_id, child_thread_id, status)\n"
      "SELECT parent_thread_id, child_thread_id, status FROM src.thread_spawn_edges\n"
      "WHERE parent_thread_id IN (SELECT id FROM main.threads) AND child_thread_id IN (SELECT id FROM main.threads)";
  // The last two schemas allow the same thread id several times, which would multiply edges in a
  // plain join. In the last one the collation of IN's left side counts: 't3' finds thread 'T3' as
  // a parent (NOCASE) but not as a child.
  struct Schema {
    const char* name;
    const char* threads;
    const char* edges;
  } schemas[] = {
      {"composite key", "CREATE TABLE threads (id TEXT PRIMARY KEY)",
       "CREATE TABLE thread_spawn_edges (parent_thread_id TEXT NOT NULL, child_thread_id TEXT NOT NULL,"
       " status TEXT NOT NULL, PRIMARY KEY (parent_thread_id, child_thread_id))"},
      {"child key", "CREATE TABLE threads (id TEXT PRIMARY KEY)",
       "CREATE TABLE thread_spawn_edges (parent_thread_id TEXT, child_thread_id TEXT PRIMARY KEY, status TEXT)"},
      {"no keys, no types", "CREATE TABLE threads (id)",
       "CREATE TABLE thread_spawn_edges (parent_thread_id, child_thread_id, status)"},
      {"integer ids, case-blind", "CREATE TABLE threads (id INTEGER COLLATE NOCASE)",
       "CREATE TABLE thread_spawn_edges (parent_thread_id TEXT COLLATE NOCASE, child_thread_id INTEGER, status,"
       " UNIQUE (parent_thread_id, status))"},
  };
  // The fixed seed lets a failing round be repeated. All schemas and rounds draw from this one
  // generator, so changing any row count shifts the data that follows.
  std::mt19937 random(12);
  // Gives an SQL literal: for v = 7 one of NULL, 7, '7', 'T7' and 't7'. A TEXT column stores 7 and
  // '7' alike, while an untyped one keeps them apart.
  auto value = [&](int n) -> std::string {
    int v = static_cast<int>(random() % static_cast<unsigned>(n));
    switch (random() % 5) {
      case 0:
        return "NULL";
      case 1:
        return std::to_string(v);  // an integer
      case 2:
        return "'" + std::to_string(v) + "'";  // the same as text
      case 3:
        return "'T" + std::to_string(v) + "'";
      default:
        return "'t" + std::to_string(v) + "'";
    }
  };
  for (const Schema& schema : schemas) {
    for (int round = 0; round < 4; ++round) {
      std::string mainSql = std::string(schema.threads) + ";" + schema.edges;
      // Taken before main's rows are added, so src has a threads table that stays empty. Looking
      // the ids up there would link nothing.
      std::string srcSql = mainSql;
      // OR IGNORE because draws repeat, and under a TEXT key 7 and '7' are the same id. The table
      // may end with fewer than 30 rows.
      for (int i = 0; i < 30; ++i) mainSql += ";INSERT OR IGNORE INTO threads VALUES (" + value(20) + ")";
      for (int i = 0; i < 8; ++i) {
        // These edges provide the collisions in the first two schemas: where a src edge has the
        // same key, the row marked 'old' must stay.
        mainSql += ";INSERT OR IGNORE INTO thread_spawn_edges VALUES (" + value(20) + ", " + value(20) + ", 'old')";
      }
      for (int i = 0; i < 200; ++i) {
        srcSql += ";INSERT OR IGNORE INTO thread_spawn_edges VALUES (" + value(20) + ", " + value(20) + ", " +
                  (i % 3 ? "'done'" : "'open'") + ")";
      }
      std::vector<std::string> results[2];
      std::string counts[2], before;
      for (int form = 0; form < 2; ++form) {
        // Each form changes main, so each gets new files built from the same SQL.
        TempDir tmp;
        SqliteDatabase db = linked(tmp, mainSql, srcSql);
        before = queryRows(tmp.join("main.sqlite"), "SELECT count(*) FROM thread_spawn_edges")[0];
        Status s = form == 0 ? linkCodexSpawnEdges(db) : db.exec(inForm);
        ASSERT_TRUE(s.ok()) << schema.name << ": " << s.error().text();
        counts[form] = queryRows(tmp.join("main.sqlite"), "SELECT count(*) FROM thread_spawn_edges")[0];
        results[form] = queryRows(tmp.join("main.sqlite"),
                                  "SELECT quote(parent_thread_id), quote(child_thread_id), quote(status)"
                                  " FROM thread_spawn_edges ORDER BY 1, 2, 3");
      }
      EXPECT_EQ(results[0], results[1]) << schema.name << ", round " << round;
      EXPECT_EQ(counts[0], counts[1]) << schema.name;
      // Two forms that both inserted nothing would also agree, so the row count has to grow.
      EXPECT_GT(std::stoi(counts[0]), std::stoi(before)) << schema.name << ": the case must insert something";
    }
  }
}

}  // namespace
}  // namespace velnor
