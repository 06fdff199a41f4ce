#include "history/codex/codex_history.h"

#include <cstdlib>

#include "base/path.h"
#include "history/codex/codex_database.h"
#include "history/codex/codex_organisation.h"
#include "history/codex/codex_remembered.h"
#include "history/codex/codex_rows.h"
#include "history/codex/codex_thread_key.h"
#include "history/codex/codex_thread_names.h"
#include "history/codex/codex_thread_databases.h"
#include "history/codex/codex_threads.h"
#include "store/state_dir.h"

namespace velnor {

std::string defaultCodexOfficialHome() {
  const char* codexHome = std::getenv("CODEX_HOME");
  if (codexHome != nullptr && codexHome[0] == '/') return codexHome;
  // Without a home directory there is no official home to read: the empty
  // path lists nothing, so the import notes that there is no history.
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state.ok()) return "";
  return joinPath({state->home(), ".codex"});
}

HistoryOutcome importCodexHistory(const std::string& officialHome, const std::string& isolatedHome,
                                  const std::string& importedIds, HistoryDeadline deadline) {
  HistoryOutcome outcome;
  HistoryReport& report = outcome.report;

  Result<CodexDatabaseNames> names = codexDatabases(officialHome, isolatedHome);
  if (!names.ok()) {
    if (names.error().is(errNoOfficialCodexHistory) || names.error().is(errCodexDatabaseVersions)) {
      report.note("codex: %v", names.error());
    } else {
      outcome.error = names.error();
    }
    return outcome;
  }
  Result<CodexDatabase> state =
      openCodexDatabase(joinPath({isolatedHome, names->state}), joinPath({officialHome, names->state}));
  if (!state.ok()) return {{}, state.error()};
  Result<CodexDatabase> history = openCodexDatabase(joinPath({isolatedHome, names->threadHistory}),
                                                    joinPath({officialHome, names->threadHistory}));
  if (!history.ok()) return {{}, history.error()};
  if (Status s = copyCodexSetupRows(state->sqlite, state->columns); !s.ok()) report.note("codex: setup rows: %v", s.error());
  CodexThreadDatabases threadDatabases = CodexThreadDatabases::open(officialHome, isolatedHome, report);
  Result<ImportedHistoryIds> remembered = ImportedHistoryIds::open(importedIds);
  if (!remembered.ok()) return {{}, remembered.error()};
  if (Status s = rememberPresentCodexThreads(state->sqlite, *remembered); !s.ok()) return {{}, s.error()};

  Result<std::vector<CodexThread>> threads = officialCodexThreads(*state);
  if (!threads.ok()) return {{}, threads.error()};
  forgetRememberedCodexThreads(*threads, *remembered);
  Result<CodexRolloutIndex> rollouts = codexRolloutFiles(officialHome);
  if (!rollouts.ok()) return {{}, rollouts.error()};

  static const std::vector<std::string> kNoRollouts;
  std::vector<std::string> imported;
  const std::int64_t listed = static_cast<std::int64_t>(threads->size());
  for (std::int64_t i = 0; i < listed; ++i) {
    if (!deadline.check().ok()) {
      report.deferred += listed - i;
      break;
    }
    const CodexThread& thread = (*threads)[static_cast<std::size_t>(i)];
    auto files = rollouts->find(codexThreadKey(thread.id));
    Status done = importCodexThread(*state, *history, threadDatabases, officialHome, isolatedHome,
                                    files == rollouts->end() ? kNoRollouts : files->second, thread, deadline);
    if (!done.ok() && done.error().is(errHistoryDeadline)) {
      report.deferred += listed - i;
      break;
    }
    if (!done.ok()) {
      report.skipped++;
      report.note("codex: %s: %v", thread.id, done.error());
      continue;
    }
    report.imported++;
    imported.push_back(thread.id);
    // Recorded after the commit: a thread is never remembered before it is
    // whole, and one whose record is lost is remembered by the next import.
    if (Status s = remembered->remember(codexThreadKey(thread.id)); !s.ok()) {
      report.note("codex: %s: %v", thread.id, s.error());
    }
  }

  if (!imported.empty()) {
    if (Status s = linkCodexSpawnEdges(state->sqlite); !s.ok()) report.note("codex: spawn edges: %v", s.error());
    if (Status s = copyCodexThreadNames(officialHome, isolatedHome, imported); !s.ok()) {
      report.note("codex: thread names: %v", s.error());
    }
  }
  return outcome;
}

}  // namespace velnor
