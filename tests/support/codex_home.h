#pragma once
// Official Codex homes for tests and benchmarks, built with SQLite's own API:
// a state database and a thread-history database with tables, indexes, views,
// triggers and applied migrations, threads with rows in every table the import
// copies, rollout transcripts and a thread-name index.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace velnor::support {

struct CodexHomeOptions {
  std::string stateName = "state_5.sqlite";
  std::string historyName = "thread_history_3.sqlite";
  bool writeAheadLog = true;  // the databases in WAL mode, as Codex keeps them
};

// One thread to add: its id, provider, stored rollout path (relative paths are
// taken under the home and stored absolute) and update time.
struct CodexThreadRow {
  std::string id;
  std::string provider = "openai";
  std::string rollout;
  std::int64_t updatedAt = 0;
};

class OfficialCodexHome {
 public:
  explicit OfficialCodexHome(std::string home, CodexHomeOptions options = {});
  ~OfficialCodexHome();
  OfficialCodexHome(const OfficialCodexHome&) = delete;
  OfficialCodexHome& operator=(const OfficialCodexHome&) = delete;

  const std::string& home() const { return home_; }
  std::string statePath() const { return home_ + "/" + options_.stateName; }
  std::string historyPath() const { return home_ + "/" + options_.historyName; }

  // Adds the thread with rows in every copied table (and its turns, items,
  // tools and model id). Rows are written in one open transaction per
  // database, committed by commit() or close().
  void addThread(const CodexThreadRow& thread);
  void addSpawnEdge(const std::string& parent, const std::string& child, const std::string& status = "done");
  // Runs SQL on the state or the thread-history database.
  void execState(const std::string& sql);
  void execHistory(const std::string& sql);

  void commit();
  // Commits and closes both databases (a closed WAL database keeps no log).
  void close();

 private:
  void begin();

  std::string home_;
  CodexHomeOptions options_;
  sqlite3* state_ = nullptr;
  sqlite3* history_ = nullptr;
  bool inTransaction_ = false;
};

// Thread id n: 36 characters of hexadecimal digits and hyphens, in the
// order of n.
std::string codexThreadId(int n);

// A rollout file name for a thread id: rollout-2025-06-01T09-30-00-<id>.jsonl.
std::string codexRolloutName(std::string_view id);

// A transcript for a thread: a session meta line naming `provider`, then
// message lines, a thread_settings_applied event, and padding lines until it
// holds at least `size` bytes.
std::string codexRolloutText(std::string_view id, std::string_view provider, std::size_t size);

// What the import writes for a transcript made by codexRolloutText with
// provider "openai": the same with both provider texts naming "velnor".
std::string codexRolloutSwitched(std::string_view text);

// The schema of a goals database (goals_<version>.sqlite) as Codex makes it,
// with its applied migration and a setting: the tables keyed by thread
// (thread_goals, thread_goal_continuation_deferrals) and one that is not.
extern const char* const kCodexGoalsSchema;

// Runs an SQL script in one transaction on the database at `path`, creating
// it when missing. Fails the test on error.
void execSql(const std::string& path, const std::string& sql);

// Every row of a query on the existing database at `path`, each
// column as text ("NULL" for NULL), columns joined by "|".
std::vector<std::string> queryRows(const std::string& path, const std::string& sql);

// Leaves a write-ahead log behind, as an application that was killed does: a
// child process runs `sql` on `database` without checkpointing and ends
// without closing. Fails the test when the child fails.
void leaveLog(const std::string& database, const std::string& sql);

}  // namespace velnor::support
