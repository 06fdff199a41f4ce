#include "sqlite/sqlite.h"

#include <chrono>

#include <gtest/gtest.h>

#include "sqlite/sqlite_uri.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

const Sentinel kBudget{"budget spent"};

using Clock = std::chrono::steady_clock;

// A statement that would never end on its own is interrupted once the moment
// has come, with the reason as its error's cause. An interrupted read leaves
// the transaction open; an interrupted write makes SQLite roll it all back,
// which the transaction then reports.
TEST(SqliteStop, AStatementRunningPastTheMomentIsInterruptedWithTheReason) {
  support::TempDir tmp;
  Result<SqliteDatabase> db = SqliteDatabase::open(sqliteURI(tmp.join("a.sqlite"), "rwc"));
  ASSERT_TRUE(db.ok()) << db.error().text();
  ASSERT_TRUE(db->exec("CREATE TABLE t (x)").ok());
  ASSERT_TRUE(db->exec("CREATE VIEW forever AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                       "SELECT x FROM r")
                  .ok());
  Result<SqliteTransaction> tx = SqliteTransaction::begin(*db);
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(tx->exec("INSERT INTO t VALUES (1)").ok());
  db->stopAt(Clock::now() + std::chrono::milliseconds(100), Error(kBudget));

  Status read = tx->exec("SELECT count(*) FROM forever");
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().is(kBudget)) << read.error().text();
  EXPECT_TRUE(tx->active());

  Status write = tx->exec("INSERT INTO t SELECT x FROM forever");
  ASSERT_FALSE(write.ok());
  EXPECT_TRUE(write.error().is(kBudget)) << write.error().text();
  EXPECT_FALSE(tx->active());
  Result<SqlRow> rows = db->queryRow("SELECT count(*) FROM t");
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)[0], std::optional<std::string>("0"));
}

// A wait for a lock that another connection holds ends at the moment, even
// with a busy timeout far beyond it, and says why.
TEST(SqliteStop, AWaitForALockEndsAtTheMoment) {
  support::TempDir tmp;
  const std::string uri = sqliteURI(tmp.join("b.sqlite"), "rwc");
  Result<SqliteDatabase> holder = SqliteDatabase::open(uri);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder->exec("CREATE TABLE t (x)").ok());
  Result<SqliteTransaction> held = SqliteTransaction::begin(*holder);
  ASSERT_TRUE(held.ok());

  Result<SqliteDatabase> waiter = SqliteDatabase::open(uri, {3'600'000});
  ASSERT_TRUE(waiter.ok());
  waiter->stopAt(Clock::now() + std::chrono::milliseconds(100), Error(kBudget));
  Result<SqliteTransaction> begun = SqliteTransaction::begin(*waiter);
  ASSERT_FALSE(begun.ok());
  EXPECT_TRUE(begun.error().is(kBudget)) << begun.error().text();
}

}  // namespace
}  // namespace velnor
