#pragma once
// The threads one Codex import commits together.

#include <string>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_database.h"
#include "history/codex/codex_thread_databases.h"
#include "sqlite/sqlite.h"

namespace velnor {

// One transaction on each database a thread has rows in (the thread history,
// the databases keyed by thread, the state), begun together and committed
// together, the state last, so that no thread's state rows (which make it
// present) are ever kept without its other rows. A batch rolls them all back
// when it goes without a successful commit().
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
  // Every database of the batch, in the order of commit.
  std::vector<CodexDatabase*> databases();

 private:
  CodexBatch(CodexDatabase& history, CodexThreadDatabases& threadDatabases, CodexDatabase& state)
      : history_(&history), threadDatabases_(&threadDatabases), state_(&state) {}

  CodexDatabase* history_;
  CodexThreadDatabases* threadDatabases_;
  CodexDatabase* state_;
  std::vector<SqliteTransaction> transactions_;  // in the order of commit
  bool broken_ = false;
};

}  // namespace velnor
