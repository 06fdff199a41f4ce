/*
 * Pairs the official and isolated database of each kind, opens the pair and lists the official
 * tables that are keyed by thread. copyThread later walks those lists for one thread at a time. A
 * kind that fails while opening costs only a note, whereas a failed copy is returned at once, with
 * earlier rows left for the caller's batch to take back.
 */
#include "history/codex/codex_thread_databases.h"

#include "base/path.h"
#include "history/codex/codex_rows.h"

namespace velnor {

namespace {

Result<std::vector<std::string>> threadTables(SqlExecQuery& db) {
  return db.queryColumn(
      "SELECT m.name FROM src.sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'\n"
      "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name, 'src') c WHERE c.name = 'thread_id')\n"
      "ORDER BY m.rowid");
}

}  // namespace

CodexThreadDatabases CodexThreadDatabases::open(const std::string& officialHome, const std::string& isolatedHome,
                                                const HistoryDeadline& deadline, HistoryReport& report) {
  CodexThreadDatabases databases;
  for (const char* kind : kCodexThreadDatabaseKinds) {
    Result<std::optional<CodexDatabaseMatch>> match = matchCodexDatabase(officialHome, isolatedHome, kind);
    if (!match.ok()) {
      report.note("codex: %s: %v", latestCodexDatabase(officialHome, kind), match.error());
      continue;
    }
    if (!*match) continue;
    const std::string& name = (*match)->name;
    Result<CodexDatabase> db = openCodexImportDatabase(officialHome, isolatedHome, name, (*match)->missing, deadline);
    if (!db.ok()) {
      report.note("codex: %s: %v", name, db.error());
      continue;
    }
    Result<std::vector<std::string>> tables = threadTables(db->sqlite);
    if (!tables.ok()) {
      report.note("codex: %s: %v", name, tables.error());
      continue;
    }
    // `name` refers into `match`, which ends with this turn of the loop, so the entry takes its
    // own copy.
    databases.opened_.push_back(Opened{name, std::move(*db), std::move(*tables)});
  }
  return databases;
}

Status CodexThreadDatabases::copyThread(const std::string& threadId) {
  for (Opened& opened : opened_) {
    for (const std::string& table : opened.tables) {
      // Has to come before the copy: run after it, this would delete the rows just copied into a
      // table without a key.
      if (Status s = removeCodexLeftovers(opened.db, table, threadId); !s.ok()) return s;
      if (Status s = copyCodexRows(opened.db.sqlite, opened.db.columns, table, "thread_id", threadId, {}); !s.ok()) {
        return s;
      }
    }
  }
  return {};
}

}  // namespace velnor
