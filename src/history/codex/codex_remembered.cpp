/*
 * Records the ids of threads found in both databases and filters a thread list by the recorded
 * ids; both steps build their key with codexThreadKey, and must keep sharing it to match.
 */
#include "history/codex/codex_remembered.h"

#include "history/codex/codex_thread_key.h"

namespace velnor {

// Needs the official database attached as src. An error midway returns at once, after earlier ids
// were already handed to remember.
Status rememberPresentCodexThreads(SqlExecQuery& state, ImportedHistoryIds& ids) {
  Result<SqliteRows> rows =
      state.query("SELECT m.id FROM main.threads m WHERE EXISTS (SELECT 1 FROM src.threads s WHERE s.id = m.id)");
  if (!rows.ok()) return rows.error();
  for (;;) {
    Result<bool> more = rows->next();
    if (!more.ok()) return more.error();
    if (!*more) return {};
    const SqlValue& id = rows->row()[0];
    // An id that cannot be one line of the memory is no id Codex makes.
    if (!id || id->empty() || id->find_first_of("\r\n") != std::string::npos) continue;
    if (Status s = ids.remember(codexThreadKey(*id)); !s.ok()) return s;
  }
}

void forgetRememberedCodexThreads(std::vector<CodexThread>& threads, const ImportedHistoryIds& ids) {
  std::erase_if(threads, [&](const CodexThread& thread) { return ids.contains(codexThreadKey(thread.id)); });
}

}  // namespace velnor
