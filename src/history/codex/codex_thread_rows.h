#pragma once
// A thread's rows, copied into an open batch.

#include <string>

#include "base/error.h"
#include "history/codex/codex_batch.h"
#include "history/codex/codex_threads.h"

namespace velnor {

// Imports the rows of one thread, whose rollouts copyCodexThreadRollouts has
// put in place (`relative` is its rollout path), into an open batch: its
// thread-history rows, its rows of the databases keyed by thread (its goal)
// and its state rows, each copied under a savepoint in its database, so that
// a thread that fails takes back all its rows and the batch goes on with the
// others. The thread is present once the batch commits. Fails with an SQLite
// error, or the deadline error of an interrupted statement.
Status importCodexThread(CodexBatch& batch, const std::string& isolatedHome, const std::string& relative,
                         const CodexThread& thread);

}  // namespace velnor
