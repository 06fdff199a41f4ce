#include "history/codex/codex_history.h"

#include <chrono>
#include <optional>

#include "base/path.h"
#include "history/codex/codex_database.h"
#include "history/codex/codex_organisation.h"
#include "history/codex/codex_remembered.h"
#include "history/codex/codex_rows.h"
#include "history/codex/codex_thread_key.h"
#include "history/codex/codex_thread_names.h"
#include "history/codex/codex_thread_databases.h"
#include "history/codex/codex_threads.h"
#include "history/history_copy.h"

namespace velnor {

HistoryOutcome importCodexHistory(const std::string& officialHome, const std::string& isolatedHome,
                                  const std::string& importedIds, HistoryDeadline deadline,
                                  const CodexBatchBounds& bounds) {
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
  std::optional<CodexBatch> batch;
  std::vector<std::string> pending;  // the threads of the open batch, in order
  std::chrono::steady_clock::time_point batchStart;

  // A batch's threads are imported once it commits; if it cannot commit, or
  // SQLite gave it up, none of them are, and each is skipped with the reason.
  // Its rollouts reach stable storage before the commit: a row must never
  // outlive the transcript it names after a power cut, since the next import
  // would find the thread present and leave an empty copy as it is.
  auto endBatch = [&](const Status& failure) {
    Status ended = failure;
    if (ended.ok()) ended = syncHistoryCopies(isolatedHome);
    if (ended.ok()) ended = batch->commit();
    for (const std::string& id : pending) {
      if (ended.ok()) {
        report.imported++;
        imported.push_back(id);
        // Recorded after the commit: a thread is never remembered before it is
        // whole, and one whose record is lost is remembered by the next import.
        if (Status s = remembered->remember(codexThreadKey(id)); !s.ok()) report.note("codex: %s: %v", id, s.error());
      } else {
        report.skipped++;
        report.note("codex: %s: %v", id, ended.error());
      }
    }
    batch.reset();  // rolls back whatever did not commit
    pending.clear();
  };

  const std::int64_t listed = static_cast<std::int64_t>(threads->size());
  for (std::int64_t i = 0; i < listed; ++i) {
    if (!deadline.check().ok()) {
      report.deferred += listed - i;
      break;
    }
    const CodexThread& thread = (*threads)[static_cast<std::size_t>(i)];
    if (!batch) {
      Result<CodexBatch> begun = CodexBatch::begin(*history, *state);
      if (!begun.ok()) {
        report.skipped++;
        report.note("codex: %s: %v", thread.id, begun.error());
        continue;
      }
      batch.emplace(std::move(*begun));
      batchStart = std::chrono::steady_clock::now();
    }
    auto files = rollouts->find(codexThreadKey(thread.id));
    Status done = importCodexThread(*batch, threadDatabases, officialHome, isolatedHome,
                                    files == rollouts->end() ? kNoRollouts : files->second, thread, deadline);
    if (!done.ok() && done.error().is(errHistoryDeadline)) {
      report.deferred += listed - i;
      break;
    }
    if (!done.ok()) {
      report.skipped++;
      report.note("codex: %s: %v", thread.id, done.error());
      // The earlier threads of a batch that SQLite gave up are lost with it.
      if (!batch->intact()) endBatch(done.error());
      continue;
    }
    pending.push_back(thread.id);
    if (static_cast<int>(pending.size()) >= bounds.threads ||
        std::chrono::steady_clock::now() - batchStart >= bounds.time) {
      endBatch({});
    }
  }
  if (batch) endBatch({});

  if (!imported.empty()) {
    if (Status s = linkCodexSpawnEdges(state->sqlite); !s.ok()) report.note("codex: spawn edges: %v", s.error());
    if (Status s = copyCodexThreadNames(officialHome, isolatedHome, imported); !s.ok()) {
      report.note("codex: thread names: %v", s.error());
    }
  }
  return outcome;
}

}  // namespace velnor
