/*
 * Builds two SQLite databases laid out like those of a Codex home, fills them with thread rows,
 * and makes the transcripts that go with them. The constructor opens both connections and creates
 * the schemas; addThread and addSpawnEdge write through one transaction per connection, opened by
 * begin() and ended by commit() or close(). Until then other connections do not see the rows, so a
 * test commits or closes before it lets a reader at the files. The functions that take a database
 * path open a connection of their own and do not touch that shared state.
 */
#include "support/codex_home.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

namespace velnor::support {

namespace {

// openDatabase runs this ahead of the state and history schemas, which insert into the table and
// would fail without it.
constexpr const char* kMigrations =
    "CREATE TABLE _sqlx_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,"
    " installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL,"
    " checksum BLOB NOT NULL, execution_time BIGINT NOT NULL);";

// The trigger fires on an update of a title, not on an insert, so addThread leaves logs with its
// single 'created' row.
constexpr const char* kStateSchema =
    "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT NOT NULL, created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL, source TEXT NOT NULL DEFAULT 'vscode', model_provider TEXT NOT NULL,"
    " cwd TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', archived INTEGER NOT NULL DEFAULT 0,"
    " project_id TEXT, thread_section_id TEXT, section_position INTEGER, section_entered_at_ms INTEGER);"
    "CREATE INDEX idx_threads_updated_at ON threads(updated_at DESC, id DESC);"
    "CREATE TABLE thread_dynamic_tools (thread_id TEXT NOT NULL, position INTEGER NOT NULL,"
    " name TEXT NOT NULL, spec TEXT NOT NULL, PRIMARY KEY (thread_id, position));"
    "CREATE TABLE session_model_ids (session_id TEXT PRIMARY KEY, model_id TEXT NOT NULL);"
    "CREATE TABLE thread_spawn_edges (parent_thread_id TEXT NOT NULL, child_thread_id TEXT NOT NULL,"
    " status TEXT NOT NULL, PRIMARY KEY (parent_thread_id, child_thread_id));"
    "CREATE TABLE logs (id INTEGER PRIMARY KEY AUTOINCREMENT, message TEXT);"
    "CREATE VIEW recent_threads AS SELECT id, title FROM threads ORDER BY updated_at DESC;"
    "CREATE TRIGGER threads_retitled AFTER UPDATE OF title ON threads"
    " BEGIN INSERT INTO logs (message) VALUES ('retitled ' || NEW.id); END;"
    "INSERT INTO _sqlx_migrations (version, description, success, checksum, execution_time) VALUES"
    " (1, 'threads', 1, x'0102', 10), (2, 'spawn edges', 1, x'0304', 20);"
    "INSERT INTO logs (message) VALUES ('created');";

constexpr const char* kHistorySchema =
    "CREATE TABLE thread_history_projection_state (thread_id TEXT PRIMARY KEY, last_seq INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL);"
    "CREATE TABLE thread_turns (thread_id TEXT NOT NULL, turn_index INTEGER NOT NULL, started_at INTEGER,"
    " payload TEXT, PRIMARY KEY (thread_id, turn_index));"
    "CREATE TABLE thread_items (thread_id TEXT NOT NULL, item_index INTEGER NOT NULL, kind TEXT NOT NULL,"
    " body TEXT, PRIMARY KEY (thread_id, item_index));"
    "CREATE INDEX idx_thread_items_kind ON thread_items(kind);"
    "CREATE TABLE thread_realtime_items (thread_id TEXT NOT NULL, seq INTEGER NOT NULL, body TEXT,"
    " PRIMARY KEY (thread_id, seq));"
    "CREATE VIEW thread_item_counts AS SELECT thread_id, count(*) AS items FROM thread_items GROUP BY thread_id;"
    "INSERT INTO _sqlx_migrations (version, description, success, checksum, execution_time) VALUES"
    " (1, 'history', 1, x'0506', 30);";

// ASSERT_EQ returns from this helper alone: the failure is recorded and the caller goes on.
// Without a connection there is no message to ask for, so the text comes from the code.
void check(sqlite3* db, int rc, const std::string& what) {
  ASSERT_EQ(rc, SQLITE_OK) << what << ": " << (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

void execOn(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // Copied and freed before the assertion, which returns at once on failure and would leak the
  // message.
  std::string why = message ? message : "";
  sqlite3_free(message);
  ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << why;
}

// The tables are created without IF NOT EXISTS, so a file that already holds them fails the test.
// The caller owns the connection.
sqlite3* openDatabase(const std::string& path, bool wal, const char* schema) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  check(db, rc, "open " + path);
  // SQLite cannot switch to WAL inside a transaction, so this comes before other work. The mode is
  // stored in the file, and later connections find it there.
  if (wal) execOn(db, "PRAGMA journal_mode=WAL");
  execOn(db, std::string(kMigrations) + schema);
  return db;
}

// Runs one statement with text parameters.
void run(sqlite3* db, const char* sql, std::initializer_list<std::string> values) {
  sqlite3_stmt* stmt = nullptr;
  check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
  int i = 1;
  // Numbers are bound as text too; the INTEGER columns turn them into integers through SQLite's
  // column affinity. SQLITE_TRANSIENT makes SQLite keep its own copy of the value.
  for (const std::string& v : values) sqlite3_bind_text(stmt, i++, v.c_str(), -1, SQLITE_TRANSIENT);
  // A single step, so the statement must be one that returns no rows: a query would give
  // SQLITE_ROW and fail below.
  int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  ASSERT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
}

}  // namespace

OfficialCodexHome::OfficialCodexHome(std::string home, CodexHomeOptions options)
    : home_(std::move(home)), options_(std::move(options)) {
  std::error_code ec;
  // The error code keeps this from throwing; if the directory is missing afterwards, openDatabase
  // fails the test.
  std::filesystem::create_directories(home_, ec);
  state_ = openDatabase(statePath(), options_.writeAheadLog, kStateSchema);
  history_ = openDatabase(historyPath(), options_.writeAheadLog, kHistorySchema);
}

OfficialCodexHome::~OfficialCodexHome() { close(); }

// One flag stands for both connections, so the two transactions begin and end together.
void OfficialCodexHome::begin() {
  if (inTransaction_) return;
  execOn(state_, "BEGIN");
  execOn(history_, "BEGIN");
  inTransaction_ = true;
}

void OfficialCodexHome::commit() {
  if (!inTransaction_) return;
  execOn(state_, "COMMIT");
  execOn(history_, "COMMIT");
  inTransaction_ = false;
}

// A null state_ marks the home as closed, which lets the destructor follow an explicit close()
// without doing the work twice.
void OfficialCodexHome::close() {
  if (state_ == nullptr) return;
  // SQLite rolls back a transaction still open when its connection closes, so the rows must be
  // committed first.
  commit();
  sqlite3_close(state_);
  sqlite3_close(history_);
  state_ = history_ = nullptr;
}

// The id is a primary key in the threads table, so adding the same id twice fails the test.
void OfficialCodexHome::addThread(const CodexThreadRow& t) {
  begin();
  std::string rollout = t.rollout;
  // With the home /tmp/h, "sessions/a.jsonl" is stored as "/tmp/h/sessions/a.jsonl". An empty path
  // stays empty, and one that starts with a slash or backslash is stored as given.
  if (!rollout.empty() && rollout[0] != '/' && rollout[0] != '\\') rollout = home_ + "/" + rollout;
  const std::string updated = std::to_string(t.updatedAt);
  // ?3 fills both created_at and updated_at, so a new thread has the same time in both.
  run(state_,
      "INSERT INTO threads (id, rollout_path, created_at, updated_at, model_provider, cwd, title, project_id,"
      " thread_section_id, section_position, section_entered_at_ms)"
      " VALUES (?1, ?2, ?3, ?3, ?4, '/work/project', 'title of ' || ?1, 'project-1', 'section-1', 7, 1700000000000)",
      {t.id, rollout, updated, t.provider});
  // This insert and those below name no columns and rely on the column count and order of the
  // schemas above: a column added there needs a value here.
  run(state_, "INSERT INTO thread_dynamic_tools VALUES (?1, 0, 'search', '{}'), (?1, 1, 'open', '{\"a\":1}')", {t.id});
  run(state_, "INSERT INTO session_model_ids VALUES (?1, 'gpt-5-codex')", {t.id});
  run(history_, "INSERT INTO thread_history_projection_state VALUES (?1, 3, ?2)", {t.id, updated});
  run(history_, "INSERT INTO thread_turns VALUES (?1, 0, ?2, 'first turn'), (?1, 1, ?2, 'second turn')",
      {t.id, updated});
  // The reasoning item has a NULL body, which queryRows shows as "NULL".
  run(history_,
      "INSERT INTO thread_items VALUES (?1, 0, 'message', 'hello'), (?1, 1, 'reasoning', NULL),"
      " (?1, 2, 'message', 'answer of ' || ?1)",
      {t.id});
  run(history_, "INSERT INTO thread_realtime_items VALUES (?1, 0, 'audio')", {t.id});
}

// The edge table has no foreign keys, so either id may belong to a thread that was never added.
void OfficialCodexHome::addSpawnEdge(const std::string& parent, const std::string& child, const std::string& status) {
  begin();
  run(state_, "INSERT INTO thread_spawn_edges VALUES (?1, ?2, ?3)", {parent, child, status});
}

// Does not call begin(): the SQL joins the transaction that addThread or addSpawnEdge left open,
// or else commits by itself.
void OfficialCodexHome::execState(const std::string& sql) { execOn(state_, sql); }
void OfficialCodexHome::execHistory(const std::string& sql) { execOn(history_, sql); }

// Brings its own migrations table, so it is run alone, not through openDatabase, which would
// create that table twice. The cascade acts only on connections that turn foreign_keys on.
const char* const kCodexGoalsSchema =
    "CREATE TABLE _sqlx_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,"
    " installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL,"
    " checksum BLOB NOT NULL, execution_time BIGINT NOT NULL);"
    "INSERT INTO _sqlx_migrations (version, description, success, checksum, execution_time)"
    " VALUES (1, 'goals', 1, x'01', 1);"
    "CREATE TABLE thread_goals (thread_id TEXT PRIMARY KEY NOT NULL, goal_id TEXT NOT NULL,"
    " objective TEXT NOT NULL, status TEXT NOT NULL);"
    "CREATE TABLE thread_goal_continuation_deferrals (thread_id TEXT PRIMARY KEY NOT NULL"
    " REFERENCES thread_goals(thread_id) ON DELETE CASCADE);"
    "CREATE TABLE goal_settings (name TEXT PRIMARY KEY, value TEXT);"
    "INSERT INTO goal_settings VALUES ('mode', 'auto');";

// For 26 this gives 0000001a-aaaa-4bbb-8ccc-000000000026. The zero padding makes text order follow
// number order from 0 up, and the 36 characters and their end fit the buffer.
std::string codexThreadId(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "%08x-aaaa-4bbb-8ccc-%012d", n, n);
  return id;
}

std::string codexRolloutName(std::string_view id) {
  return "rollout-2025-06-01T09-30-00-" + std::string(id) + ".jsonl";
}

std::string codexRolloutText(std::string_view id, std::string_view provider, std::size_t size) {
  const std::string p(provider);
  // The id and provider go in without JSON escaping, so they must not hold quotes or backslashes.
  // The user message also mentions model_provider, but in escaped quotes and with no value after
  // it, so codexRolloutSwitched does not match it.
  std::string text =
      "{\"timestamp\":\"2025-06-01T09:30:00.000Z\",\"type\":\"session_meta\",\"payload\":{\"id\":\"" + std::string(id) +
      "\",\"cwd\":\"/work/project\",\"originator\":\"codex_vscode\",\"model_provider\":\"" + p +
      "\",\"instructions\":\"be brief\"}}\n"
      "{\"timestamp\":\"2025-06-01T09:30:01.000Z\",\"type\":\"response_item\",\"payload\":{\"type\":\"message\","
      "\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"say \\\"model_provider\\\" twice\"}]}}\n"
      "{\"timestamp\":\"2025-06-01T09:30:02.000Z\",\"type\":\"event_msg\",\"payload\":{\"type\":"
      "\"thread_settings_applied\",\"thread_settings\":{\"model\":\"gpt-5-codex\",\"model_provider_id\":\"" +
      p + "\"}}}\n";
  // Built once and added whole, so the text ends with a line break and passes the asked size by
  // less than one padding line. A size that the first three lines already reach adds none.
  static const std::string padding =
      "{\"timestamp\":\"2025-06-01T09:30:03.000Z\",\"type\":\"response_item\",\"payload\":{\"type\":\"message\","
      "\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"" +
      std::string(200, 'x') + "\"}]}}\n";
  while (text.size() < size) text += padding;
  return text;
}

std::string codexRolloutSwitched(std::string_view text) {
  std::string out(text);
  for (std::string_view from : {"\"model_provider\":\"openai\"", "\"model_provider_id\":\"openai\""}) {
    std::size_t at = out.find(from);
    // Each pattern ends in openai and a quote, 7 characters, so the name starts 7 before the end:
    // at 25 - 7 = 18 in the first pattern. Only the first match of each is changed, and the length
    // stays the same.
    if (at != std::string::npos) out.replace(at + from.size() - 7, 6, "velnor");
  }
  return out;
}

void execSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // A failing statement stops the script before COMMIT, and the close below then rolls the
  // transaction back. The script must not begin a transaction itself, since SQLite does not nest
  // them.
  if (rc == SQLITE_OK) execOn(db, "BEGIN;" + sql + ";COMMIT");
  else ADD_FAILURE() << "open " << path << ": " << sqlite3_errstr(rc);
  // Reached after a failure too; a handle left by a failed open also has to be closed.
  sqlite3_close(db);
}

std::vector<std::string> queryRows(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Read-write, though only read: a read-only connection to a database in WAL
  // mode leaves "-wal" and "-shm" files behind, a read-write one removes them
  // when it closes.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Without SQLITE_OPEN_CREATE a missing database fails here and is not created empty.
  if (rc != SQLITE_OK) {
    ADD_FAILURE() << "open " << path << ": " << sqlite3_errstr(rc);
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    // The loop leaves the last code in rc, so an error midway can be told from the end of the
    // rows. Rows read before it are still returned.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i > 0) row += "|";
        const unsigned char* text = sqlite3_column_text(stmt, i);
        // A row of 1, NULL and 'a' becomes "1|NULL|a". The text is copied at once because SQLite's
        // pointer does not outlive the next step.
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
      rows.push_back(row);
    }
    if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  // Must come before the close: sqlite3_close refuses while a statement is open. After a failed
  // prepare the pointer is null, which is accepted.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

void leaveLog(const std::string& database, const std::string& sql) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child opens its own connection, as SQLite connections must not be carried across a fork.
  // It leaves through _exit, because closing would copy the log into the database and delete it,
  // and a normal exit would run the test program's exit handlers.
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    // Keeps a large script from moving the log into the database on its own. The log exists only
    // if the database is already in WAL mode or the script has it so.
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    ::_exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace velnor::support
