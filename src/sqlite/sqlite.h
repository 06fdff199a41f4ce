#pragma once
// Owning wrappers around SQLite's C API: a database handle that closes, a
// statement that finalizes, a transaction that rolls back unless committed.
// SQLite's own error texts become error values here and nowhere else.
//
// Not thread-safe: a handle and everything made from it belong to one thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velnor {

// When a connection's work stops: SQLite's callbacks read it, so it lives on
// the heap and keeps its address when the handle moves.
struct SqliteLimits;

// A value bound to a statement parameter or read from a column: text, or NULL.
using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

// A prepared statement, finalized when the object goes.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The rows of a running query. Stepping fills `row`; the statement is reset (or
// finalized, when it is not one the connection keeps) when the object goes, so
// the rows are released on every way out.
class SqliteRows {
 public:
  SqliteRows(SqliteRows&& other) noexcept;
  SqliteRows& operator=(SqliteRows&&) = delete;
  SqliteRows(const SqliteRows&) = delete;
  ~SqliteRows();

  // True with `row` holding the next row's columns as text; false at the end;
  // an error when SQLite fails while stepping.
  Result<bool> next();
  const SqlRow& row() const { return row_; }

 private:
  friend class SqlExecQuery;
  SqliteRows(sqlite3* db, SqliteLimits* limits, sqlite3_stmt* stmt, SqliteStatement owned, bool* busy);

  sqlite3* db_;
  SqliteLimits* limits_;
  sqlite3_stmt* stmt_;
  SqliteStatement owned_;  // set when the statement is not a kept one
  bool* busy_;             // the kept statement's in-use mark, cleared at the end
  SqlRow row_;
};

class SqliteDatabase;

// Runs statements with bound text values on one connection, directly or inside
// an open transaction. Statements are prepared once per connection and kept, so
// running the same text again costs no parse.
class SqlExecQuery {
 public:
  virtual ~SqlExecQuery() = default;

  // Runs a statement to its end.
  Status exec(std::string_view sql, const std::vector<SqlValue>& values = {});
  // Starts a query; step through its rows with next().
  Result<SqliteRows> query(std::string_view sql, const std::vector<SqlValue>& values = {});
  // The first row of a query; an error when there is none.
  Result<SqlRow> queryRow(std::string_view sql, const std::vector<SqlValue>& values = {});
  // The first column of every row of a query, in order, NULL read as "".
  Result<std::vector<std::string>> queryColumn(std::string_view sql, const std::vector<SqlValue>& values = {});

 protected:
  virtual SqliteDatabase& connection() = 0;

 private:
  Result<SqliteRows> start(std::string_view sql, const std::vector<SqlValue>& values);
};

struct SqliteOpenOptions {
  // Milliseconds the connection waits, in all, for locks held by other
  // connections: the waits of all its statements together, so that a lock
  // held for long costs one wait and not one per statement.
  int busyTimeoutMs = 0;
};

// One SQLite connection, closed when the object goes (or by close()).
class SqliteDatabase : public SqlExecQuery {
 public:
  // Opens a URI filename (file:...?mode=...). URI filenames stay enabled on the
  // connection, so a database attached by URI honours its mode as well.
  static Result<SqliteDatabase> open(const std::string& uri, const SqliteOpenOptions& options = {});

  SqliteDatabase(SqliteDatabase&& other) noexcept;
  SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  ~SqliteDatabase() override;

  // Finalizes the kept statements and closes the connection; its error, if any.
  Status close();

  // Stops the connection's work at `at` (the monotonic clock): a statement
  // still running then is interrupted, whatever it runs (a trigger that loops
  // included), and a wait for a lock ends. Such a statement fails with an
  // error whose cause is `reason`. SQLite rolls the whole transaction back
  // when it interrupts a write inside one (SqliteTransaction::active says so).
  // Ending a transaction or a savepoint is never interrupted: it is short and
  // must not lose what is done.
  void stopAt(std::chrono::steady_clock::time_point at, Error reason);

  // Whether statements wait for locks held elsewhere (up to what is left of
  // the busy timeout) or fail at once. They wait unless told otherwise.
  void waitForLocks(bool wait);

  sqlite3* get() const { return db_; }

 protected:
  SqliteDatabase& connection() override { return *this; }

 private:
  friend class SqlExecQuery;
  friend class SqliteTransaction;
  friend class SqliteSavepoint;
  struct Kept {
    SqliteStatement statement;
    bool busy = false;
  };

  explicit SqliteDatabase(sqlite3* db);

  // Runs a statement that ends a transaction or a savepoint to its end,
  // without the interruption of stopAt.
  Status execToEnd(std::string_view sql);

  sqlite3* db_ = nullptr;
  std::unique_ptr<SqliteLimits> limits_;
  std::map<std::string, std::unique_ptr<Kept>, std::less<>> kept_;
};

// A transaction on a connection: rolled back when the object goes without a
// successful commit(). Nothing else may use the connection meanwhile.
class SqliteTransaction : public SqlExecQuery {
 public:
  // Begins a write transaction at once (waiting up to the busy timeout for
  // another writer), so that it cannot fail half-way for want of the lock.
  static Result<SqliteTransaction> begin(SqliteDatabase& db);

  SqliteTransaction(SqliteTransaction&& other) noexcept;
  SqliteTransaction& operator=(SqliteTransaction&&) = delete;
  SqliteTransaction(const SqliteTransaction&) = delete;
  // Only an allocation for an error text can throw here, and the program cannot go on
  // after a failed allocation anyway.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  ~SqliteTransaction() override;

  Status commit();

  // False once SQLite has ended the transaction by itself: after some errors
  // (a full disk, an I/O error, no memory) it rolls the whole transaction back.
  bool active() const;

 protected:
  SqliteDatabase& connection() override { return *db_; }

 private:
  explicit SqliteTransaction(SqliteDatabase& db) : db_(&db) {}
  SqliteDatabase* db_;
  bool open_ = true;
};

// A savepoint inside an open transaction: what is written after it is undone
// when the object goes without a successful release(), and the transaction
// goes on with what was written before it. One at a time on a connection: all
// bear the same name.
class SqliteSavepoint {
 public:
  static Result<SqliteSavepoint> begin(SqliteDatabase& db);

  SqliteSavepoint(SqliteSavepoint&& other) noexcept;
  SqliteSavepoint& operator=(SqliteSavepoint&&) = delete;
  SqliteSavepoint(const SqliteSavepoint&) = delete;
  // Only an allocation for an error text can throw here, and the program cannot go on
  // after a failed allocation anyway.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  ~SqliteSavepoint();

  // Keeps what was written since begin() as part of the transaction.
  Status release();
  // Undoes what was written since begin(); an error when that failed, and the
  // transaction then holds an unknown part of it.
  Status rollback();

 private:
  explicit SqliteSavepoint(SqliteDatabase& db) : db_(&db) {}
  SqliteDatabase* db_;
  bool open_ = true;
};

// SQLite's message for the connection's last error, as an error value.
Error sqliteError(sqlite3* db, int code);

}  // namespace velnor
