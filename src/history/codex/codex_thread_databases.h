#pragma once
// The further databases of a Codex home whose rows belong to one thread, keyed
// by its id: today the goals database (goals_<version>.sqlite), which holds a
// thread's goal. Each kind the official home has is matched with the isolated
// home the way the state database is (the same file name; a missing isolated
// database is cloned from the official schema), and a thread's rows of every
// official table with a thread_id column are copied with INSERT OR IGNORE
// before the thread itself. A kind the official home lacks is passed over
// without a note; one whose file names differ between the homes, or that
// cannot be opened, is passed over with a note. The official databases are
// only attached read-only. A thread's rows of these databases are part of its
// batch (CodexBatch): they commit with its other rows or not at all.

#include <string>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_database.h"
#include "history/history_deadline.h"
#include "history/history_report.h"

namespace velnor {

class CodexThreadDatabases {
 public:
  // Matches and opens every kind the official home has; notes what it passes over.
  static CodexThreadDatabases open(const std::string& officialHome, const std::string& isolatedHome,
                                   const HistoryDeadline& deadline, HistoryReport& report);

  struct Opened {
    std::string name;  // the database's file name, the same in both homes
    CodexDatabase db;
    std::vector<std::string> tables;  // official tables with a thread_id column, in creation order
  };
  // The databases opened, in the order of their kinds.
  std::vector<Opened>& opened() { return opened_; }

  // Copies the thread's rows of every open database, inside the transactions
  // of its batch; the first failure is given. A table without a key first
  // loses the rows a batch that did not commit in full left of the thread.
  Status copyThread(const std::string& threadId);

 private:
  std::vector<Opened> opened_;
};

// The kinds of database that CodexThreadDatabases looks for.
inline constexpr const char* kCodexThreadDatabaseKinds[] = {"goals"};

}  // namespace velnor
