/*
 * Tests the SQL helpers behind a Codex import: quoting names, finding the columns that main and
 * src share, copying the rows of one key and linking spawn edges. All but the quoting test work on
 * one connection with src attached to main, which linked() prepares from two SQL strings. Copied
 * rows are compared with literal results, read from main's file by path. Linked edges are compared
 * with what a plain IN statement inserts into a second, equal pair of databases.
 */
#include "history/codex_rows.h"

#include <random>

#include <gtest/gtest.h>

#include "history/sqlite_uri.h"
#include "support/codex_home.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using testing::queryRows;
using testing::TempDir;

// A quote inside a name is written twice and the whole is put in quotes: the three characters a"b
// become the six of "a""b".
TEST(QuoteIdent, DoublesInnerQuotes) {
  EXPECT_EQ(quoteIdent("threads"), "\"threads\"");
  EXPECT_EQ(quoteIdent("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quoteIdent("\""), "\"\"\"\"");
  EXPECT_EQ(quoteIdent(""), "\"\"");
}

// Two databases given as SQL, the first opened as main and the second
// attached as src.
SqliteDatabase linked(const TempDir& tmp, const std::string& mainSql, const std::string& srcSql) {
  // The "rwc" mode creates the file when it is missing, which a new temporary directory needs.
  // Main is opened the same way.
  Result<SqliteDatabase> src = SqliteDatabase::open(sqliteURI(tmp.join("src.sqlite"), "rwc"));
  EXPECT_TRUE(src.ok());
  // Setting user_version writes the database header, so the file has content before any table is
  // made.
  EXPECT_TRUE(src->exec("PRAGMA user_version = 1").ok());
  for (std::size_t at = 0; at < srcSql.size();) {
    std::size_t end = srcSql.find(';', at);
    EXPECT_TRUE(src->exec(srcSql.substr(at, end - at)).ok()) << srcSql.substr(at, end - at);
    at = end + 1;
  }
  (void)src->close();
  Result<SqliteDatabase> db = SqliteDatabase::open(sqliteURI(tmp.join("main.sqlite"), "rwc"));
  EXPECT_TRUE(db.ok());
  for (std::size_t at = 0; at < mainSql.size();) {
    std::size_t end = mainSql.find(';', at);
    EXPECT_TRUE(db->exec(mainSql.substr(at, end - at)).ok()) << mainSql.substr(at, end - at);
    at = end + 1;
  }
  // The attached name src is what the reference statement uses, and the path is bound as a
  // parameter rather than put into the SQL.
  EXPECT_TRUE(db->exec("ATTACH DATABASE ? AS src", {officialDatabaseURI(tmp.join("src.sqlite"))}).ok());
  // Moves the connection out of the local Result. Callers declare their TempDir before the
  // database, so the connection is destroyed first.
  return std::move(*db);
}

// The order tells which side leads: for t the shared columns are b, a as in main, not a, b as in
// src. The name we"ird works only if the quote inside it is handled.
TEST(CommonColumns, TakesMainsOrderOfTheColumnsBothSidesHave) {
  TempDir tmp;
  SqliteDatabase db = linked(tmp,
                             "CREATE TABLE t (d, c, b, a);CREATE TABLE only_main (x);CREATE TABLE \"we\"\"ird\" (q)",
                             "CREATE TABLE t (a, b, C, e);CREATE TABLE only_src (x);CREATE TABLE \"we\"\"ird\" (q);"
                             "CREATE VIEW v AS SELECT 1 AS x;CREATE TABLE main_missing (y)");
  struct Case {
    const char* table;
    std::vector<std::string> columns;
  } cases[] = {
      {"t", {"b", "a"}},       // byte for byte: c and C differ
      {"only_main", {}},       // src lacks it
      {"only_src", {}},        // main lacks it
      {"v", {}},               // a view is no table
      {"nothing", {}},
      {"we\"ird", {"q"}},
  };
  for (const Case& c : cases) {
    Result<std::vector<std::string>> columns = commonColumns(db, c.table);
    // Absent tables and views must give an empty list with an ok result, so a caller can treat
    // them as nothing to copy.
    ASSERT_TRUE(columns.ok()) << c.table << ": " << columns.error().text();
    EXPECT_EQ(*columns, c.columns) << c.table;
  }
}

TEST(CopyCodexRows, CopiesTheKeysRowsWithOverridesAndKeepsWhatIsThere) {
  TempDir tmp;
  // Title is second in src but fourth in main, so values have to be matched by column name. Each
  // side also has a column of its own: main_only and src_only.
  SqliteDatabase db = linked(
      tmp,
      "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, model_provider TEXT, title TEXT,"
      " main_only TEXT DEFAULT 'dflt', project_id TEXT);"
      "INSERT INTO threads VALUES ('kept', 'p', 'openai', 'mine', 'm', 'proj')",
      "CREATE TABLE threads (id TEXT PRIMARY KEY, title TEXT, rollout_path TEXT, model_provider TEXT,"
      " src_only TEXT, project_id TEXT);"
      "INSERT INTO threads VALUES ('a', 'title a', '/off/a', 'openai', 's', 'proj');"
      "INSERT INTO threads VALUES ('b', 'title b', '/off/b', 'openai', 's', 'proj');"
      "INSERT INTO threads VALUES ('kept', 'theirs', '/off/k', 'openai', 's', 'proj')");
  CodexColumnCache columns;
  // Covers each kind of override: one that sets NULL, two that replace a text, and one whose
  // column neither table has and which must not break the insert.
  const CodexOverrides overrides = {
      {"project_id", std::nullopt}, {"rollout_path", std::string("/iso/a")}, {"model_provider", std::string("velnor")},
      {"not_a_column", std::string("ignored")}};
  ASSERT_TRUE(copyCodexRows(db, columns, "threads", "id", "a", overrides).ok());
  // The id is already taken in main, so this call succeeds without changing the row or applying
  // the overrides to it.
  ASSERT_TRUE(copyCodexRows(db, columns, "threads", "id", "kept", overrides).ok());
  ASSERT_TRUE(copyCodexRows(db, columns, "threads", "id", "missing", overrides).ok());
  ASSERT_TRUE(copyCodexRows(db, columns, "no_such_table", "id", "a", {}).ok());
  // In row a, '/off/a' has become '/iso/a', 'openai' has become 'velnor' and 'proj' has become
  // NULL. The title is src's own, and main_only shows the default since the copy gives it no
  // value.
  EXPECT_EQ(queryRows(tmp.join("main.sqlite"), "SELECT * FROM threads ORDER BY id"),
            (std::vector<std::string>{"a|/iso/a|velnor|title a|dflt|NULL", "kept|p|openai|mine|m|proj"}));
  // Shared columns only, in main's order. Overrides do not shorten the list, so it can serve later
  // calls with other overrides.
  EXPECT_EQ(columns["threads"], (std::vector<std::string>{"id", "rollout_path", "model_provider", "title", "project_id"}));
  EXPECT_TRUE(columns["no_such_table"].empty());

  // A failing statement is an error: the key column does not exist.
  EXPECT_FALSE(copyCodexRows(db, columns, "threads", "thread_id", "a", {}).ok());
}

// The spawn-edge link must insert exactly what the plain IN form inserts, with
// the same collisions, on schemas with and without keys and with values whose
// affinity differs between the two sides.
TEST(LinkCodexSpawnEdges, InsertsExactlyWhatTheInFormInserts) {
  // This statement defines the right answer. It looks up both ends in main's threads, drops edges
  // with a NULL end, and OR IGNORE skips a row that breaks a key or a NOT NULL rule.
  const std::string inForm =
      "INSERT OR IGNORE INTO main.thread_spawn_edges (parent_thread_id, child_thread_id, status)\n"
      "SELECT parent_thread_id, child_thread_id, status FROM src.thread_spawn_edges\n"
      "WHERE parent_thread_id IN (SELECT id FROM main.threads) AND child_thread_id IN (SELECT id FROM main.threads)";
  // The schemas vary what decides a match or a collision: keys, column types and collation.
  // Without types, the integer 7 and the text '7' differ. With an INTEGER id, a parent '7' stored
  // as text still matches thread 7.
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
  // The seed is constant, so a round named in a failure can be run again with the same rows.
  std::mt19937 random(12);
  // Draws a number from 0 to n - 1, then one of five spellings. With n = 40 that makes 161
  // different literals, NULL among them, and T and t differ only in case.
  auto value = [&](int n) -> std::string {
    int v = static_cast<int>(random() % static_cast<unsigned>(n));
    switch (random() % 5) {
      case 0: return "NULL";
      case 1: return std::to_string(v);            // an integer
      case 2: return "'" + std::to_string(v) + "'";  // the same as text
      case 3: return "'T" + std::to_string(v) + "'";
      default: return "'t" + std::to_string(v) + "'";
    }
  };
  for (const Schema& schema : schemas) {
    for (int round = 0; round < 4; ++round) {
      std::string mainSql = std::string(schema.threads) + ";" + schema.edges;
      // Src gets the same tables but no threads, because this copy is made before main's rows are
      // appended.
      std::string srcSql = mainSql;
      for (int i = 0; i < 30; ++i) mainSql += ";INSERT INTO threads VALUES (" + value(40) + ")";
      for (int i = 0; i < 8; ++i) {
        // Edges already in main, against which those from src can collide. Their status 'old'
        // shows whether a row was kept or replaced.
        mainSql += ";INSERT OR IGNORE INTO thread_spawn_edges VALUES (" + value(40) + ", " + value(40) + ", 'old')";
      }
      // Every third edge is 'open' and the others are 'done'. Rows that break src's own keys are
      // dropped here, so src may hold fewer than 200.
      for (int i = 0; i < 200; ++i) {
        srcSql += ";INSERT OR IGNORE INTO thread_spawn_edges VALUES (" + value(40) + ", " + value(40) + ", " +
                  (i % 3 ? "'done'" : "'open'") + ")";
      }
      std::vector<std::string> results[2];
      std::string counts[2];
      for (int form = 0; form < 2; ++form) {
        // A new directory for each form: the first would otherwise leave its edges behind for the
        // second.
        TempDir tmp;
        SqliteDatabase db = linked(tmp, mainSql, srcSql);
        Status s = form == 0 ? linkCodexSpawnEdges(db) : db.exec(inForm);
        ASSERT_TRUE(s.ok()) << schema.name << ": " << s.error().text();
        counts[form] = queryRows(tmp.join("main.sqlite"), "SELECT count(*) FROM thread_spawn_edges")[0];
        // quote() keeps the integer 7 and the text '7' apart in the output, and the sort makes the
        // comparison independent of insertion order.
        results[form] = queryRows(tmp.join("main.sqlite"),
                                  "SELECT quote(parent_thread_id), quote(child_thread_id), quote(status)"
                                  " FROM thread_spawn_edges ORDER BY 1, 2, 3");
      }
      EXPECT_EQ(results[0], results[1]) << schema.name << ", round " << round;
      EXPECT_EQ(counts[0], counts[1]) << schema.name;
      // At most 8 rows were there before, so a ninth can only have come from src. Without this,
      // two forms that inserted nothing would pass.
      EXPECT_GT(results[0].size(), 8u) << schema.name << ": the case must insert something";
    }
  }
}

}  // namespace
}  // namespace velnor
