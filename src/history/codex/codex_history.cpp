#include "history/codex/codex_history.h"

#include <chrono>
#include <optional>
#include <set>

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

namespace {

// The ids of the threads the isolated state database holds.
Result<std::vector<std::string>> presentCodexThreads(SqlExecQuery& state) {
  return state.queryColumn("SELECT id FROM main.threads WHERE id IS NOT NULL");
}

// The name lines the isolated index lacks, for the threads already present
// and those listed for import; none (after a note) when either index cannot
// be read, so that nothing is appended to an index whose content is unknown.
std::optional<CodexThreadNames> readThreadNames(const std::string& officialHome, const std::string& isolatedHome,
                                                const std::vector<std::string>& present,
                                                const std::vector<CodexThread>& listed, const HistoryDeadline& deadline,
                                                HistoryReport& report) {
  std::set<std::string> wanted;
  for (const std::string& id : present) wanted.insert(codexThreadKey(id));
  for (const CodexThread& thread : listed) wanted.insert(codexThreadKey(thread.id));
  Result<CodexThreadNames> names = CodexThreadNames::read(officialHome, isolatedHome, wanted, deadline);
  if (names.ok()) return std::move(*names);
  // A passed deadline defers every thread: the next import reads the names.
  if (!names.error().is(errHistoryDeadline)) report.note("codex: thread names: %v", names.error());
  return std::nullopt;
}

}  // namespace

HistoryOutcome importCodexHistory(const std::string& officialHome, const std::string& isolatedHome,
                                  const std::string& importedIds, HistoryDeadline deadline,
                                  const CodexBatchBounds& bounds) {
  HistoryOutcome outcome;
  HistoryReport& report = outcome.report;

  // Before any thread is listed, a deadline that passes inside a statement,
  // or an official database that is refused, ends the import with a note.
  auto stop = [&](const Error& error) {
    if (error.is(errHistoryDeadline) || error.is(errOfficialCodexDatabaseRefused)) {
      report.note("codex: %v", error);
      return outcome;
    }
    return HistoryOutcome{{}, error};
  };

  Result<CodexDatabaseNames> names = matchCodexDatabases(officialHome, isolatedHome);
  if (!names.ok()) {
    report.note("codex: %v", names.error());
    return outcome;
  }
  Result<ImportedHistoryIds> remembered = ImportedHistoryIds::open(importedIds);
  if (!remembered.ok()) return {{}, remembered.error()};
  // The memory names threads of the isolated state database. One made anew
  // (codex-home cleared, or a damaged database removed) holds none of them,
  // so the memory starts over with it, before it is made: only a thread the
  // user deleted from the database it was imported into stays deleted.
  if (names->stateMissing) {
    if (Status s = remembered->forgetAll(); !s.ok()) return {{}, s.error()};
  }
  Result<CodexDatabase> state =
      openCodexImportDatabase(officialHome, isolatedHome, names->state, names->stateMissing, deadline);
  if (!state.ok()) return stop(state.error());
  Result<CodexDatabase> history =
      openCodexImportDatabase(officialHome, isolatedHome, names->threadHistory, names->threadHistoryMissing, deadline);
  if (!history.ok()) return stop(history.error());
  if (Status s = copyCodexSetupRows(state->sqlite, state->columns); !s.ok())
    report.note("codex: setup rows: %v", s.error());
  CodexThreadDatabases threadDatabases = CodexThreadDatabases::open(officialHome, isolatedHome, deadline, report);
  if (Status s = rememberPresentCodexThreads(state->sqlite, *remembered); !s.ok()) return stop(s.error());

  Result<std::vector<CodexThread>> threads = officialCodexThreads(*state);
  if (!threads.ok()) return stop(threads.error());
  forgetRememberedCodexThreads(*threads, *remembered);
  Result<CodexRolloutIndex> rollouts = codexRolloutFiles(officialHome);
  if (!rollouts.ok()) return {{}, rollouts.error()};

  // Every thread present gets its name, also one that an earlier import
  // committed but could not name (it was killed, or the disk was full).
  Result<std::vector<std::string>> present = presentCodexThreads(state->sqlite);
  if (!present.ok()) return {{}, present.error()};
  std::optional<CodexThreadNames> threadNames =
      readThreadNames(officialHome, isolatedHome, *present, *threads, deadline, report);
  auto appendNames = [&](const std::vector<std::string>& ids) {
    if (!threadNames) return;
    if (Status s = threadNames->append(ids); !s.ok()) report.note("codex: thread names: %v", s.error());
  };
  appendNames(*present);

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
    // Named right after the commit that makes them present, so that a process
    // stopped later loses no name; a lost append is redone by the next import.
    if (ended.ok()) appendNames(pending);
    pending.clear();
  };

  // The rollouts are copied ahead of the rows, each thread's taken before its
  // rows are written: they are in place before any row that names them can
  // commit.
  CodexRolloutCopier copier(officialHome, isolatedHome, *threads, *rollouts, deadline, bounds.copyWorkers,
                            bounds.copyAhead);
  const std::int64_t listed = static_cast<std::int64_t>(threads->size());
  // A thread that fails at the deadline is deferred with every thread after
  // it; one that fails otherwise is skipped with the reason. True when the
  // rest is deferred and the loop is to end.
  auto deferOrSkip = [&](std::int64_t i, const CodexThread& thread, const Error& error) {
    if (error.is(errHistoryDeadline)) {
      report.deferred += listed - i;
      return true;
    }
    report.skipped++;
    report.note("codex: %s: %v", thread.id, error);
    return false;
  };
  for (std::int64_t i = 0; i < listed; ++i) {
    if (!deadline.check().ok()) {
      report.deferred += listed - i;
      break;
    }
    const CodexThread& thread = (*threads)[static_cast<std::size_t>(i)];
    Result<std::string> relative = copier.takeNext();
    if (!relative.ok()) {
      if (deferOrSkip(i, thread, relative.error())) break;
      continue;
    }
    if (!batch) {
      Result<CodexBatch> begun = CodexBatch::begin(*history, threadDatabases, *state);
      if (!begun.ok()) {
        if (deferOrSkip(i, thread, begun.error())) break;
        continue;
      }
      batch.emplace(std::move(*begun));
      batchStart = std::chrono::steady_clock::now();
    }
    Status done = importCodexThread(*batch, isolatedHome, *relative, thread);
    if (!done.ok()) {
      if (deferOrSkip(i, thread, done.error())) {
        // A statement interrupted at the deadline made SQLite give the batch
        // up: its threads are deferred with the rest, and nothing of it commits.
        if (!batch->intact()) {
          report.deferred += static_cast<std::int64_t>(pending.size());
          pending.clear();
          batch.reset();
        }
        break;
      }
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
  copier.stop();  // nothing more is copied once the loop has ended
  if (batch) endBatch({});

  if (!imported.empty()) {
    if (Status s = linkCodexSpawnEdges(state->sqlite); !s.ok()) report.note("codex: spawn edges: %v", s.error());
  }
  return outcome;
}

}  // namespace velnor
