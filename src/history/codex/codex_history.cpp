#include "history/codex/codex_history.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>

#include "base/path.h"
#include "history/codex/codex_batch.h"
#include "history/codex/codex_database.h"
#include "history/codex/codex_organisation.h"
#include "history/codex/codex_remembered.h"
#include "history/codex/codex_rollout_index.h"
#include "history/codex/codex_rows.h"
#include "history/codex/codex_thread_databases.h"
#include "history/codex/codex_thread_key.h"
#include "history/codex/codex_thread_names.h"
#include "history/codex/codex_thread_rows.h"
#include "history/codex/codex_threads.h"
#include "history/history_copy.h"
#include "history/history_items.h"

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

// The listed threads of one import as the import loop takes them: each
// thread's rollouts (copied ahead by `copier`), then its rows into the open
// batch. A batch's threads are imported once it commits; if it cannot commit,
// or SQLite gave it up, none of them are, and each is skipped with the reason.
class CodexThreadItems final : public HistoryItems {
 public:
  CodexThreadItems(const std::vector<CodexThread>& threads, CodexRolloutCopier& copier, CodexDatabase& history,
                   CodexThreadDatabases& threadDatabases, CodexDatabase& state, const std::string& isolatedHome,
                   ImportedHistoryIds& remembered, const std::function<void(const std::vector<std::string>&)>& name,
                   HistoryReport& report)
      : threads_(threads),
        copier_(copier),
        history_(history),
        threadDatabases_(threadDatabases),
        state_(state),
        isolatedHome_(isolatedHome),
        remembered_(remembered),
        name_(name),
        report_(report) {}

  std::string_view kind() const override { return "codex"; }
  std::string name(std::size_t i) const override { return threads_[i].id; }

  Result<HistoryItemTaken> take(std::size_t i) override {
    const CodexThread& thread = threads_[i];
    Result<std::string> relative = copier_.takeNext();
    if (!relative.ok()) return relative.error();
    if (!batch_) {
      Result<CodexBatch> begun = CodexBatch::begin(history_, threadDatabases_, state_);
      if (!begun.ok()) return begun.error();
      batch_.emplace(std::move(*begun));
    }
    if (Status done = importCodexThread(*batch_, isolatedHome_, *relative, thread); !done.ok()) return done.error();
    pending_.push_back(thread.id);
    return HistoryItemTaken::added;
  }

  void afterFailure(const Error& error) override {
    if (!batch_ || batch_->intact()) return;
    if (error.is(errHistoryDeadline)) {
      // A statement interrupted at the deadline made SQLite give the batch
      // up: its threads are deferred with the rest, and nothing of it commits.
      report_.deferred += static_cast<std::int64_t>(pending_.size());
      pending_.clear();
      batch_.reset();
      return;
    }
    // The earlier threads of a batch that SQLite gave up are lost with it.
    end(error);
  }

  std::size_t batchItems() const override { return pending_.size(); }
  void endBatch() override { end({}); }

  void finish() override {
    copier_.stop();  // nothing more is copied once the loop has ended
    if (batch_) end({});
  }

  // The threads imported, in import order.
  const std::vector<std::string>& imported() const { return imported_; }

 private:
  // Its rollouts reach stable storage before the commit: a row must never
  // outlive the transcript it names after a power cut, since the next import
  // would find the thread present and leave an empty copy as it is.
  void end(const Status& failure) {
    Status ended = failure;
    if (ended.ok()) ended = syncHistoryCopies(isolatedHome_);
    if (ended.ok()) ended = batch_->commit();
    for (const std::string& id : pending_) {
      if (ended.ok()) {
        report_.imported++;
        imported_.push_back(id);
        // Recorded after the commit: a thread is never remembered before it is
        // whole, and one whose record is lost is remembered by the next import.
        if (Status s = remembered_.remember(codexThreadKey(id)); !s.ok()) {
          report_.note("codex: %s: %v", id, s.error());
        }
      } else {
        report_.skipped++;
        report_.note("codex: %s: %v", id, ended.error());
      }
    }
    batch_.reset();  // rolls back whatever did not commit
    // Named right after the commit that makes them present, so that a process
    // stopped later loses no name; a lost append is redone by the next import.
    if (ended.ok()) name_(pending_);
    pending_.clear();
  }

  const std::vector<CodexThread>& threads_;
  CodexRolloutCopier& copier_;
  CodexDatabase& history_;
  CodexThreadDatabases& threadDatabases_;
  CodexDatabase& state_;
  const std::string& isolatedHome_;
  ImportedHistoryIds& remembered_;
  const std::function<void(const std::vector<std::string>&)>& name_;
  HistoryReport& report_;
  std::optional<CodexBatch> batch_;
  std::vector<std::string> pending_;  // the threads of the open batch, in order
  std::vector<std::string> imported_;
};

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
  const std::function<void(const std::vector<std::string>&)> appendNames = [&](const std::vector<std::string>& ids) {
    if (!threadNames) return;
    if (Status s = threadNames->append(ids); !s.ok()) report.note("codex: thread names: %v", s.error());
  };
  appendNames(*present);

  // The rollouts are copied ahead of the rows, each thread's taken before its
  // rows are written: they are in place before any row that names them can
  // commit.
  CodexRolloutCopier copier(officialHome, isolatedHome, *threads, *rollouts, deadline, bounds.copyWorkers,
                            bounds.copyAhead);
  CodexThreadItems items(*threads, copier, *history, threadDatabases, *state, isolatedHome, *remembered, appendNames,
                         report);
  importHistoryItems(items, threads->size(), deadline,
                     {static_cast<std::size_t>(std::max(bounds.threads, 1)), bounds.time}, report);
  const std::vector<std::string>& imported = items.imported();
  if (!imported.empty()) {
    if (Status s = linkCodexSpawnEdges(state->sqlite); !s.ok()) report.note("codex: spawn edges: %v", s.error());
  }
  return outcome;
}

}  // namespace velnor
