#include "sqlite/sqlite.h"

#include "sqlite/sqlite_library.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace velnor {

Error sqliteError(sqlite3* db, int code) {
  if (db != nullptr && sqliteApi().errcode(db) == code) return Error(sqliteApi().errmsg(db));
  return Error(sqliteApi().errstr(code));
}

using Clock = std::chrono::steady_clock;

struct SqliteLimits {
  std::optional<Clock::time_point> stopAt;
  std::optional<Error> reason;
  bool waits = true;           // statements wait for locks
  bool ending = false;         // a transaction is being ended: not interrupted
  bool stopped = false;        // a callback stopped the current statement
  Clock::duration waitLeft{};  // what is left of the busy timeout
};

namespace {

// How many virtual machine steps SQLite runs between two looks at the clock:
// a look costs a few nanoseconds, a thousand steps some microseconds.
constexpr int kStepsBetweenLooks = 1000;

int interruptWhenStopped(void* arg) {
  SqliteLimits& limits = *static_cast<SqliteLimits*>(arg);
  if (limits.ending || !limits.stopAt || Clock::now() <= *limits.stopAt) return 0;
  limits.stopped = true;
  return 1;
}

// Waits for a lock in short naps, as long as the busy timeout has time left
// for the connection and the stop moment has not come.
int waitForLock(void* arg, int count) {
  SqliteLimits& limits = *static_cast<SqliteLimits*>(arg);
  if (!limits.waits) return 0;
  const Clock::time_point now = Clock::now();
  Clock::duration left = limits.waitLeft;
  if (limits.stopAt) {
    if (now >= *limits.stopAt) {
      limits.stopped = true;
      return 0;
    }
    left = std::min(left, *limits.stopAt - now);
  }
  if (left <= Clock::duration::zero()) return 0;
  const Clock::duration nap = std::min<Clock::duration>(left, std::chrono::milliseconds(count < 6 ? 1 << count : 50));
  std::this_thread::sleep_for(nap);
  limits.waitLeft -= Clock::now() - now;
  return 1;
}

// The error of a statement that failed with `code`: SQLite's, with the stop
// reason as its cause when the stop moment ended it.
Error statementError(sqlite3* db, SqliteLimits* limits, int code) {
  Error error = sqliteError(db, code);
  if (limits == nullptr || !limits->stopped) return error;
  limits->stopped = false;
  return Error::wrap(error.text(), *limits->reason);
}

}  // namespace

// --- SqliteStatement ------------------------------------------------------------

SqliteStatement::~SqliteStatement() {
  if (stmt_ != nullptr) sqliteApi().finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) sqliteApi().finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

// --- SqliteRows -------------------------------------------------------------------

SqliteRows::SqliteRows(sqlite3* db, SqliteLimits* limits, sqlite3_stmt* stmt, SqliteStatement owned, bool* busy)
    : db_(db), limits_(limits), stmt_(stmt), owned_(std::move(owned)), busy_(busy) {}

SqliteRows::SqliteRows(SqliteRows&& other) noexcept
    : db_(other.db_),
      limits_(other.limits_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      owned_(std::move(other.owned_)),
      busy_(std::exchange(other.busy_, nullptr)),
      row_(std::move(other.row_)) {}

SqliteRows::~SqliteRows() {
  if (stmt_ == nullptr || owned_.get() != nullptr) return;  // the owner finalizes
  sqliteApi().reset(stmt_);
  sqliteApi().clear_bindings(stmt_);
  if (busy_ != nullptr) *busy_ = false;
}

Result<bool> SqliteRows::next() {
  int rc = sqliteApi().step(stmt_);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) return statementError(db_, limits_, rc);
  int n = sqliteApi().column_count(stmt_);
  row_.assign(static_cast<std::size_t>(n), std::nullopt);
  for (int i = 0; i < n; ++i) {
    if (sqliteApi().column_type(stmt_, i) == SQLITE_NULL) continue;
    const unsigned char* text = sqliteApi().column_text(stmt_, i);
    int size = sqliteApi().column_bytes(stmt_, i);
    row_[static_cast<std::size_t>(i)] =
        std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  }
  return true;
}

// --- SqlExecQuery -----------------------------------------------------------------

Result<SqliteRows> SqlExecQuery::start(std::string_view sql, const std::vector<SqlValue>& values) {
  SqliteDatabase& db = connection();
  sqlite3_stmt* stmt = nullptr;
  SqliteStatement owned;
  bool* busy = nullptr;

  auto kept = db.kept_.find(sql);
  if (kept == db.kept_.end()) {
    sqlite3_stmt* prepared = nullptr;
    int rc = sqliteApi().prepare_v3(db.db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &prepared, nullptr);
    if (rc != SQLITE_OK) return statementError(db.db_, db.limits_.get(), rc);
    auto entry = std::make_unique<SqliteDatabase::Kept>();
    entry->statement = SqliteStatement(prepared);
    kept = db.kept_.emplace(std::string(sql), std::move(entry)).first;
  }
  if (!kept->second->busy) {
    stmt = kept->second->statement.get();
    busy = &kept->second->busy;
    *busy = true;
  } else {
    // The same text is already running further up (a query inside its own
    // rows): this run gets a statement of its own.
    sqlite3_stmt* prepared = nullptr;
    int rc = sqliteApi().prepare_v2(db.db_, sql.data(), static_cast<int>(sql.size()), &prepared, nullptr);
    if (rc != SQLITE_OK) return statementError(db.db_, db.limits_.get(), rc);
    owned = SqliteStatement(prepared);
    stmt = prepared;
  }
  SqliteRows rows(db.db_, db.limits_.get(), stmt, std::move(owned), busy);

  if (static_cast<std::size_t>(sqliteApi().bind_parameter_count(stmt)) != values.size()) {
    return Error("sqlite: statement wants " + std::to_string(sqliteApi().bind_parameter_count(stmt)) + " values, got " +
                 std::to_string(values.size()));
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    int index = static_cast<int>(i) + 1;
    int rc = values[i].has_value() ? sqliteApi().bind_text64(stmt, index, values[i]->data(), values[i]->size(),
                                                             SQLITE_TRANSIENT, SQLITE_UTF8)
                                   : sqliteApi().bind_null(stmt, index);
    if (rc != SQLITE_OK) return sqliteError(db.db_, rc);
  }
  return rows;
}

Status SqlExecQuery::exec(std::string_view sql, const std::vector<SqlValue>& values) {
  Result<SqliteRows> rows = start(sql, values);
  if (!rows.ok()) return rows.error();
  for (;;) {
    Result<bool> more = rows->next();
    if (!more.ok()) return more.error();
    if (!*more) return {};
  }
}

Result<SqliteRows> SqlExecQuery::query(std::string_view sql, const std::vector<SqlValue>& values) {
  return start(sql, values);
}

Result<SqlRow> SqlExecQuery::queryRow(std::string_view sql, const std::vector<SqlValue>& values) {
  Result<SqliteRows> rows = start(sql, values);
  if (!rows.ok()) return rows.error();
  Result<bool> more = rows->next();
  if (!more.ok()) return more.error();
  if (!*more) return Error("sqlite: no rows in result set");
  return rows->row();
}

Result<std::vector<std::string>> SqlExecQuery::queryColumn(std::string_view sql, const std::vector<SqlValue>& values) {
  Result<SqliteRows> rows = start(sql, values);
  if (!rows.ok()) return rows.error();
  std::vector<std::string> column;
  for (;;) {
    Result<bool> more = rows->next();
    if (!more.ok()) return more.error();
    if (!*more) return column;
    column.push_back(rows->row()[0].value_or(""));
  }
}

// --- SqliteDatabase -----------------------------------------------------------------

Result<SqliteDatabase> SqliteDatabase::open(const std::string& uri, const SqliteOpenOptions& options) {
  if (Result<const SqliteApi*> loaded = loadSqlite(); !loaded.ok()) return loaded.error();
  sqlite3* handle = nullptr;
  // The URI's mode narrows these flags; NOMUTEX because a handle has one thread.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqliteApi().open_v2(uri.c_str(), &handle, flags, nullptr);
  SqliteDatabase db(handle);  // closes the handle also when opening failed
  if (rc != SQLITE_OK) {
    if (handle == nullptr) return Error(sqliteApi().errstr(rc));
    return sqliteError(handle, rc);
  }
  if (options.busyTimeoutMs > 0) {
    db.limits_->waitLeft = std::chrono::milliseconds(options.busyTimeoutMs);
    sqliteApi().busy_handler(handle, waitForLock, db.limits_.get());
  }
  return db;
}

SqliteDatabase::SqliteDatabase(sqlite3* db) : db_(db), limits_(std::make_unique<SqliteLimits>()) {}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), limits_(std::move(other.limits_)), kept_(std::move(other.kept_)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
  if (this != &other) {
    (void)close();
    db_ = std::exchange(other.db_, nullptr);
    kept_ = std::move(other.kept_);
    limits_ = std::move(other.limits_);
  }
  return *this;
}

void SqliteDatabase::stopAt(std::chrono::steady_clock::time_point at, Error reason) {
  limits_->stopAt = at;
  limits_->reason = std::move(reason);
  sqliteApi().progress_handler(db_, kStepsBetweenLooks, interruptWhenStopped, limits_.get());
}

void SqliteDatabase::waitForLocks(bool wait) { limits_->waits = wait; }

Status SqliteDatabase::execToEnd(std::string_view sql) {
  const bool ending = std::exchange(limits_->ending, true);
  Status s = exec(sql);
  limits_->ending = ending;
  return s;
}

SqliteDatabase::~SqliteDatabase() { (void)close(); }

Status SqliteDatabase::close() {
  if (db_ == nullptr) return {};
  kept_.clear();
  sqlite3* db = std::exchange(db_, nullptr);
  // v2 closes as soon as the last statement made from it is finalized, so a
  // handle never outlives its owner even if a statement still exists.
  int rc = sqliteApi().close_v2(db);
  if (rc != SQLITE_OK) return Error(sqliteApi().errstr(rc));
  return {};
}

// --- SqliteTransaction --------------------------------------------------------------

Result<SqliteTransaction> SqliteTransaction::begin(SqliteDatabase& db) {
  if (Status s = db.exec("BEGIN IMMEDIATE"); !s.ok()) return s.error();
  return SqliteTransaction(db);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : db_(other.db_), open_(std::exchange(other.open_, false)) {}

// Only an allocation for an error text can throw here, and the program cannot go on
// after a failed allocation anyway.
// NOLINTNEXTLINE(bugprone-exception-escape)
SqliteTransaction::~SqliteTransaction() {
  // SQLite may have rolled back by itself after some errors; roll back only
  // what is still open.
  if (open_ && sqliteApi().get_autocommit(db_->get()) == 0) (void)db_->execToEnd("ROLLBACK");
}

Status SqliteTransaction::commit() {
  Status s = db_->execToEnd("COMMIT");
  if (s.ok()) open_ = false;
  return s;
}

bool SqliteTransaction::active() const { return open_ && sqliteApi().get_autocommit(db_->get()) == 0; }

// --- SqliteSavepoint ----------------------------------------------------------------

Result<SqliteSavepoint> SqliteSavepoint::begin(SqliteDatabase& db) {
  if (Status s = db.exec("SAVEPOINT velnor_savepoint"); !s.ok()) return s.error();
  return SqliteSavepoint(db);
}

SqliteSavepoint::SqliteSavepoint(SqliteSavepoint&& other) noexcept
    : db_(other.db_), open_(std::exchange(other.open_, false)) {}

// Only an allocation for an error text can throw here, and the program cannot go on
// after a failed allocation anyway.
// NOLINTNEXTLINE(bugprone-exception-escape)
SqliteSavepoint::~SqliteSavepoint() {
  if (open_) (void)rollback();
}

Status SqliteSavepoint::release() {
  Status s = db_->execToEnd("RELEASE velnor_savepoint");
  if (s.ok()) open_ = false;
  return s;
}

Status SqliteSavepoint::rollback() {
  if (!open_) return {};
  open_ = false;
  // Nothing to undo when SQLite has already rolled the whole transaction back.
  if (sqliteApi().get_autocommit(db_->get()) != 0) return {};
  if (Status s = db_->execToEnd("ROLLBACK TO velnor_savepoint"); !s.ok()) return s;
  return db_->execToEnd("RELEASE velnor_savepoint");
}

}  // namespace velnor
