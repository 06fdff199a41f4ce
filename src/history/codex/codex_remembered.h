#pragma once
// The Codex side of the imported-ids memory (ImportedHistoryIds): threads are
// remembered by their id in lower case.

#include <vector>

#include "base/error.h"
#include "history/codex/codex_threads.h"
#include "history/history_imported.h"
#include "sqlite/sqlite.h"

namespace velnor {

// Remembers every thread that both the isolated (main) and the official (src)
// state database hold: threads imported before the profile kept its memory,
// and a thread whose import committed but ended before its id was recorded.
Status rememberPresentCodexThreads(SqlExecQuery& state, ImportedHistoryIds& ids);

// Takes out of `threads` every thread whose id is remembered: the user
// deleted it from the isolated profile, and it stays deleted.
void forgetRememberedCodexThreads(std::vector<CodexThread>& threads, const ImportedHistoryIds& ids);

}  // namespace velnor
