/*
 * Lists the threads still to be imported with one query over both attached schemas, returning
 * either the complete list or an error, never a partial list.
 */
#include "history/codex/codex_threads.h"

namespace velnor {

Result<std::vector<CodexThread>> officialCodexThreads(CodexDatabase& state) {
  Result<SqliteRows> rows = state.sqlite.query(
      "SELECT s.id, s.model_provider, s.rollout_path FROM src.threads s\n"
      "WHERE s.model_provider IN (?, ?) AND NOT EXISTS (SELECT 1 FROM main.threads m WHERE m.id = s.id)\n"
      "ORDER BY s.updated_at DESC",
      {std::string("openai"), std::string("velnor")});
  if (!rows.ok()) return rows.error();
  std::vector<CodexThread> threads;
  for (;;) {
    Result<bool> more = rows->next();
    if (!more.ok()) return more.error();
    if (!*more) return threads;
    const SqlRow& row = rows->row();
    // A NULL id equals no id in main, so NOT EXISTS lets it through; it is caught before the
    // dereferences below.
    if (!row[0] || !row[1] || !row[2]) return Error("codex: a listed thread has a NULL id, provider or rollout path");
    threads.push_back(CodexThread{*row[0], *row[1], *row[2]});
  }
}

}  // namespace velnor
