#include "sqlite/sqlite_log_batch.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sqlite/sqlite.h"
#include "sqlite/sqlite_uri.h"
#include "support/codex_home.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::queryRows;
using support::TempDir;

// Opens (creating) a database the way the import holds an isolated one: one
// connection with the database to itself, a write-ahead log, commits without
// flushes, and no checkpoint, so that everything written stays in the log.
Result<SqliteDatabase> openHeld(const std::string& path, const char* vfs) {
  Result<SqliteDatabase> db = SqliteDatabase::open(sqliteURI(path, "rwc"), {0, vfs});
  if (!db.ok()) return db;
  for (const char* pragma : {"PRAGMA locking_mode = EXCLUSIVE", "PRAGMA journal_mode = WAL",
                             "PRAGMA synchronous = NORMAL", "PRAGMA wal_autocheckpoint = 0"}) {
    if (Status s = db->exec(pragma); !s.ok()) return s.error();
  }
  return db;
}

// Runs `work` on a database opened through `vfs` in a child process that ends
// without closing it, as a killed import does, and gives the child's exit
// status: work's result, 100 when the database did not open, 200 when the
// child did not exit by itself.
int runAndVanish(const std::string& path, const char* vfs, const std::function<int(SqliteDatabase&)>& work) {
  pid_t child = ::fork();
  if (child == 0) {
    Result<SqliteDatabase> db = openHeld(path, vfs);
    if (!db.ok()) ::_exit(100);
    ::_exit(work(*db));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

int execAll(SqliteDatabase& db, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements) {
    if (Status s = db.exec(sql); !s.ok()) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), s.error().text().c_str());
      return 1;
    }
  }
  return 0;
}

std::vector<std::string> repeated(const std::string& sql, int times) { return std::vector<std::string>(times, sql); }

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A table with an index, so that a commit changes pages of both.
const std::vector<std::string> kTable = {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)",
                                         "CREATE INDEX t_v ON t (v)"};
// Rows are made from their number, so that runs with and without the layer
// write the same data.
const std::string kInsertOne = "INSERT INTO t (v) SELECT printf('%0400d', count(*)) FROM t";
// A transaction of about 3 MiB with a page cache of eight pages: SQLite spills
// pages to the log before the commit and reads them back while it goes on.
const std::vector<std::string> kLargeTransaction = {
    "PRAGMA cache_size = 8",
    "BEGIN",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
    "INSERT INTO t (v) SELECT printf('%01000d', i) FROM n",
    "UPDATE t SET v = v || 'x' WHERE id % 3 = 0",
    "COMMIT"};

// Updates rows on twenty pages far apart, four times over, in one transaction
// with a page cache of eight pages: each round reads back pages that the round
// before spilled to the log a moment earlier.
std::vector<std::string> revisitSpilledPages() {
  std::vector<std::string> statements = {"PRAGMA cache_size = 8", "BEGIN"};
  for (int round = 0; round < 4; ++round) {
    for (int page = 0; page < 20; ++page) {
      statements.push_back("UPDATE t SET v = v || 'y' WHERE id = " + std::to_string(1 + page * 100 + round));
    }
  }
  statements.push_back("COMMIT");
  return statements;
}

// Everything a run committed is found by a plain reader after the process
// vanished, the database is sound, and it holds what the same statements give
// without the layer.
TEST(LogBatchVfs, CommittedWorkSurvivesTheProcessAndMatchesThePlainLayer) {
  ASSERT_TRUE(registerLogBatchVfs().ok());
  struct Case {
    const char* name;
    std::vector<std::string> statements;
  };
  const std::vector<Case> cases = {
      {"many small commits", joined(kTable, repeated(kInsertOne, 300))},
      {"a transaction larger than the page cache and the batch", joined(joined(kTable, {kInsertOne}), kLargeTransaction)},
      {"a spilled transaction rolled back, then a small commit",
       joined(joined(kTable, {"PRAGMA cache_size = 8", "BEGIN",
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)\n"
                                "INSERT INTO t (v) SELECT printf('%01000d', i) FROM n",
                                "ROLLBACK"}),
              repeated(kInsertOne, 3))},
      {"a transaction that reads back pages it has just spilled",
       joined(joined(joined(kTable, {kInsertOne}), kLargeTransaction), revisitSpilledPages())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string layered = dir.path() + "/layered.sqlite", plain = dir.path() + "/plain.sqlite";
    const std::vector<std::string>& statements = c.statements;
    ASSERT_EQ(runAndVanish(layered, kLogBatchVfs, [&](SqliteDatabase& db) { return execAll(db, statements); }), 0);
    ASSERT_EQ(runAndVanish(plain, nullptr, [&](SqliteDatabase& db) { return execAll(db, statements); }), 0);
    struct stat st {};
    ASSERT_EQ(::stat((layered + "-wal").c_str(), &st), 0) << "the run left its log, as a killed import does";
    EXPECT_GT(st.st_size, 0);

    EXPECT_EQ(queryRows(layered, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const std::string rows = "SELECT id, v FROM t ORDER BY id";
    EXPECT_EQ(queryRows(layered, rows), queryRows(plain, rows));
    EXPECT_FALSE(queryRows(layered, rows).empty());
  }
}

// A commit whose frames cannot all be written fails with the error, at the
// commit: the database keeps the commits before it and is sound.
TEST(LogBatchVfs, ACommitThatCannotBeWrittenFailsAndLeavesTheCommitsBefore) {
  ASSERT_TRUE(registerLogBatchVfs().ok());
  TempDir dir;
  const std::string path = dir.path() + "/held.sqlite";
  const int status = runAndVanish(path, kLogBatchVfs, [&](SqliteDatabase& db) {
    if (execAll(db, joined(kTable, {"INSERT INTO t (v) VALUES ('kept')"})) != 0) return 1;
    struct stat st {};
    if (::stat((path + "-wal").c_str(), &st) != 0) return 2;
    // The log may grow by 100 bytes more: less than one frame.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(st.st_size) + 100;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    Status lost = db.exec("INSERT INTO t (v) VALUES ('lost')");
    return lost.ok() ? 4 : 0;
  });
  ASSERT_EQ(status, 0) << "1-3: setting up failed; 4: the commit reported success";
  EXPECT_EQ(queryRows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(queryRows(path, "SELECT v FROM t"), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace velnor
