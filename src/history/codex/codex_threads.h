#pragma once
// The Codex threads: listing the official threads still to import, indexing
// the official rollout files, copying one thread's rollout files, and
// importing its thread-history and state rows into a batch (inside the
// batch's transactions).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_database.h"
#include "history/codex/codex_thread_databases.h"
#include "history/history_deadline.h"
#include "sqlite/sqlite.h"

namespace velnor {

// A thread of the official state database to import.
struct CodexThread {
  std::string id;        // as stored
  std::string provider;  // "openai" or "velnor"
  std::string rollout;   // the stored path of its rollout transcript
};

// The official threads of provider "openai" or "velnor" that the isolated
// state database does not hold, newest update first.
Result<std::vector<CodexThread>> officialCodexThreads(CodexDatabase& state);

// Thread id in lower case -> its rollout files, relative to the official home,
// as the walk of "sessions" and then "archived_sessions" met them.
using CodexRolloutIndex = std::map<std::string, std::vector<std::string>>;

// Walks the two rollout trees of the official home (links not followed, a
// missing tree passed over) and indexes every regular file named like a
// rollout transcript by the thread id in its name.
Result<CodexRolloutIndex> codexRolloutFiles(const std::string& officialHome);

// The threads imported together: one transaction on each database a thread
// has rows in (the thread history, the databases keyed by thread, the state),
// begun together and committed together, the state last, so that no thread's
// state rows (which make it present) are ever kept without its other rows. A
// batch rolls them all back when it goes without a successful commit().
class CodexBatch {
 public:
  static Result<CodexBatch> begin(CodexDatabase& history, CodexThreadDatabases& threadDatabases, CodexDatabase& state);

  CodexBatch(CodexBatch&&) noexcept = default;
  CodexBatch& operator=(CodexBatch&&) = delete;

  // False once the batch can no longer be committed as it should: SQLite
  // rolled a transaction back by itself (a full disk, an I/O error, a
  // statement interrupted at the deadline), or a failed thread's rows could
  // not be undone. Its threads are then lost.
  bool intact() const;
  void markBroken() { broken_ = true; }

  // Commits the thread history, then the databases keyed by thread, then the
  // state. An error when any fails; the threads then do not count as present
  // (the state is rolled back).
  Status commit();

  CodexDatabase& history() { return *history_; }
  CodexThreadDatabases& threadDatabases() { return *threadDatabases_; }
  CodexDatabase& state() { return *state_; }

 private:
  CodexBatch(CodexDatabase& history, CodexThreadDatabases& threadDatabases, CodexDatabase& state)
      : history_(&history), threadDatabases_(&threadDatabases), state_(&state) {}

  CodexDatabase* history_;
  CodexThreadDatabases* threadDatabases_;
  CodexDatabase* state_;
  std::vector<SqliteTransaction> transactions_;  // in the order of commit
  bool broken_ = false;
};

// Copies every rollout file of `rollouts` (paths relative to the official
// home) of one thread to the same place in the isolated home, the deadline
// checked before each, and gives the thread's stored rollout path relative to
// the homes. Fails with "rollout is outside the Codex home", "rollout file not
// found" (the stored path is none of `rollouts`, compared without regard to
// case), a file's base name and its copy error, or the deadline error.
Result<std::string> copyCodexThreadRollouts(const std::string& officialHome, const std::string& isolatedHome,
                                            const std::vector<std::string>& rollouts, const CodexThread& thread,
                                            const HistoryDeadline& deadline);

// Imports the rows of one thread, whose rollouts copyCodexThreadRollouts has
// put in place (`relative` is its rollout path), into an open batch: its
// thread-history rows, its rows of the databases keyed by thread (its goal)
// and its state rows, each copied under a savepoint in its database, so that
// a thread that fails takes back all its rows and the batch goes on with the
// others. The thread is present once the batch commits. Fails with an SQLite
// error, or the deadline error of an interrupted statement.
Status importCodexThread(CodexBatch& batch, const std::string& isolatedHome, const std::string& relative,
                         const CodexThread& thread);

// The thread id in a rollout file's name, when the whole name matches
// "^rollout-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-([0-9a-fA-F-]{36})(?:_[0-9a-fA-F-]{36})?\.jsonl$"
// (\d an ASCII digit): the first 36-character id.
std::optional<std::string> codexRolloutThreadId(std::string_view name);

// `path` without a Windows extended-length prefix ("\\?\", "//?/", "/?\", and
// their UNC forms, which keep a leading "\\").
std::string plainWindowsPath(std::string_view path);

}  // namespace velnor
