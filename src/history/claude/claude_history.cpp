#include "history/claude/claude_history.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>
#include <vector>

#include "base/fs.h"
#include "base/open_file_limit.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/work_ahead.h"
#include "history/claude/claude_names.h"
#include "history/claude/claude_record.h"
#include "history/history_copy.h"
#include "history/history_imported.h"
#include "history/history_items.h"
#include "store/state_dir.h"

namespace velnor {

namespace {

constexpr std::int64_t kRecordLimit = 4'194'304;

// When the prepared records are published: after recordBatchSize() of them,
// once kBatchTime has passed since the batch began, and at the end.
constexpr std::chrono::milliseconds kBatchTime{1000};

// A prepared record holds an open descriptor until it is published (where new
// files have no name), and two batches are open at a time (one filling, one
// being flushed) with a batch's worth prepared ahead of them, so a batch takes
// at most an eighth of the descriptors the process may open, and at most 256.
std::size_t recordBatchSize() {
  std::optional<std::size_t> limit = openFileLimit();
  if (!limit) return 256;
  return std::clamp<std::size_t>(*limit / 8, 1, 256);
}

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string_view withoutSuffix(std::string_view text, std::string_view suffix) {
  if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
    text.remove_suffix(suffix.size());
  }
  return text;
}

// The transcript ids of a session, in the order they are tried.
std::vector<std::string> candidateTranscripts(const ClaudeSessionView& view) {
  std::vector<std::string> candidates{view.cliSessionId};
  candidates.insert(candidates.end(), view.priorCliSessionIds.begin(), view.priorCliSessionIds.end());
  candidates.insert(candidates.end(), view.transcriptModelStateIds.begin(), view.transcriptModelStateIds.end());
  return candidates;
}

// Copies one transcript and its companion directory. False when the
// transcript is not found where it may be copied from.
Result<bool> copyTranscript(ClaudeTranscriptFinder& transcripts, const std::string& projectsDir, const std::string& cwd,
                            const std::string& id, const HistoryDeadline& deadline) {
  auto found = transcripts.find(cwd, id);
  if (!found) return false;
  auto relative = relativePath(transcripts.projectsDir(), *found);
  if (!relative || !safeRelative(*relative)) return false;
  // Already present and too large count the same as copied.
  if (auto copied = copyHistoryFile(*found, joinPath({projectsDir, *relative})); !copied.ok()) {
    return copied.error();
  }
  const std::string companion(withoutSuffix(*found, ".jsonl"));
  const std::string companionRelative(withoutSuffix(*relative, ".jsonl"));
  if (Status s = copyHistoryTree(companion, joinPath({projectsDir, companionRelative}), deadline); !s.ok()) {
    return s.error();
  }
  return true;
}

}  // namespace

Result<std::optional<PreparedClaudeRecord>> prepareClaudeRecord(ClaudeTranscriptFinder& transcripts,
                                                                const ClaudeImportTarget& target,
                                                                const ClaudeSessionRecord& record,
                                                                const HistoryDeadline& deadline) {
  // Prepared ahead of its turn, a record may begin after the deadline passed:
  // it is left for the next import like any work not begun in time.
  if (Status s = deadline.check(); !s.ok()) return s.error();
  const std::string fileName = baseName(record.path);
  const std::string targetPath = joinPath({target.sessionsDir, fileName});
  if (Result<std::optional<FileInfo>> there = lstatIfPresent(targetPath); there.ok() && *there) {
    return std::optional<PreparedClaudeRecord>();
  }

  auto text = readRegularFile(record.path, kRecordLimit);
  if (!text.ok()) {
    if (text.error().is(errNotRegularFile) || text.error().is(errFileTooLarge)) {
      return Error("record is not a regular file of the expected size");
    }
    return text.error();
  }
  auto view = readClaudeSessionView(*text);
  if (!view.ok()) return view.error();

  constexpr std::string_view kLocal = "local_";
  std::string_view sessionId = view->sessionId;
  if (sessionId.substr(0, kLocal.size()) == kLocal) sessionId.remove_prefix(kLocal.size());
  if (withoutSuffix(fileName, ".json") != std::string(kLocal) + std::string(sessionId)) {
    return Error("record name and session id differ");
  }
  if (view->remote) return Error("remote session left in the official app");
  if (!isUUID(view->cliSessionId) || view->cwd.empty() || view->cwd.front() != '/') {
    return Error("record has no local transcript");
  }

  // The record is whole and valid before anything it names is copied: one
  // that cannot be written refuses its transcripts too.
  auto rewritten = rewriteClaudeRecord(*text, target.tenancy, nowMillis());
  if (!rewritten.ok()) return rewritten.error();

  bool mainDone = false;
  std::set<std::string, std::less<>> seen;
  for (const std::string& candidate : candidateTranscripts(*view)) {
    if (!isUUID(candidate) || !seen.insert(candidate).second) continue;
    auto copied = copyTranscript(transcripts, target.projectsDir, view->cwd, candidate, deadline);
    if (!copied.ok()) return copied.error();
    if (*copied && candidate == view->cliSessionId) mainDone = true;
  }
  if (!mainDone) return Error("transcript not found");

  auto file = newHistoryFile(target.sessionsDir);
  if (!file.ok()) return file.error();
  if (Status written = file->write(*rewritten); !written.ok()) return written.error();
  // A named file needs no descriptor until it is published: it is closed now,
  // flushed first where each copy is flushed by itself.
  if (file->named()) {
    Status done = canSyncFileSystem() ? Status{} : file->sync();
    if (done.ok()) done = file->close();
    if (!done.ok()) return done.error();
  }
  return std::optional<PreparedClaudeRecord>(PreparedClaudeRecord{std::move(*file), targetPath});
}

namespace {

// The session records of one import as the import loop takes them. They are
// prepared (checked, their transcripts copied, written to new files) on
// threads of their own ahead of the loop, which takes them in order and so
// notes, publishes and remembers them as if it prepared each itself. A
// prepared record holds a descriptor until it is published: the work runs at
// most a batch ahead.
//
// Records are published in batches, each once its copies and its records are
// on stable storage: after a power cut a record must never stand without the
// transcripts it names, nor empty, since the next import would find it
// present and leave it as it is. A batch costs one flush of the file system,
// which runs while the next batch is copied; the batch is published once that
// flush has ended, before the next one begins.
class ClaudeRecordItems final : public HistoryItems {
 public:
  ClaudeRecordItems(const std::vector<ClaudeSessionRecord>& records, ClaudeTranscriptFinder& transcripts,
                    const ClaudeImportTarget& target, ImportedHistoryIds& remembered, const std::string& profileDir,
                    const HistoryDeadline& deadline, std::size_t preparingThreads, std::size_t batchSize,
                    HistoryReport& report)
      : records_(records),
        target_(target),
        remembered_(remembered),
        report_(report),
        sync_(profileDir),
        preparing_(records.size(), preparingThreads, batchSize, [this, &transcripts, deadline](std::size_t i) {
          return prepareClaudeRecord(transcripts, target_, records_[i], deadline);
        }) {}

  std::string_view kind() const override { return "claude"; }
  std::string name(std::size_t i) const override { return baseName(records_[i].path); }

  Result<HistoryItemTaken> take(std::size_t i) override {
    auto prepared = preparing_.takeNext();
    if (!prepared.ok()) return prepared.error();
    if (!*prepared) {
      // Also a record found present is remembered: it may stem from an import
      // that ended before it could record the id.
      remember(records_[i]);
      return HistoryItemTaken::present;
    }
    batch_.emplace_back(&records_[i], std::move(**prepared));
    return HistoryItemTaken::added;
  }

  // A failed record leaves the batch as it was.
  void afterFailure(const Error&) override {}

  std::size_t batchItems() const override { return batch_.size(); }

  // Publishes the batch whose flush is under way, then begins the flush of
  // the one just filled.
  void endBatch() override {
    if (!flushing_.empty()) publish(sync_.wait());
    if (batch_.empty()) return;
    flushing_ = std::move(batch_);
    batch_.clear();
    sync_.start();
  }

  void finish() override {
    preparing_.stop();  // nothing more is copied once the loop has ended
    endBatch();         // the last batch's flush begins
    endBatch();         // and it is published
  }

 private:
  using Batch = std::vector<std::pair<const ClaudeSessionRecord*, PreparedClaudeRecord>>;

  void remember(const ClaudeSessionRecord& record) {
    if (Status s = remembered_.remember(baseName(record.path)); !s.ok()) {
      report_.note("claude: %s: %v", baseName(record.path), s.error());
    }
  }

  void publish(const Status& synced) {
    std::vector<const ClaudeSessionRecord*> published;
    for (auto& [record, prepared] : flushing_) {
      Result<bool> linked = synced.ok() ? publishHistoryCopy(prepared.file, prepared.target) : synced.error();
      if (!linked.ok()) {
        ++report_.skipped;
        report_.note("claude: %s: %v", baseName(record->path), linked.error());
        continue;
      }
      ++(*linked ? report_.imported : report_.existing);
      published.push_back(record);
    }
    flushing_.clear();
    // The records' names reach the disk before their ids are remembered: an id
    // remembered for a record that a power cut took away would keep the
    // session out of the profile for good. One flush of the folder per batch.
    if (published.empty()) return;
    if (Status s = syncDirectory(target_.sessionsDir); !s.ok()) {
      report_.note("claude: %v", s.error());
      return;
    }
    for (const ClaudeSessionRecord* record : published) remember(*record);
  }

  const std::vector<ClaudeSessionRecord>& records_;
  const ClaudeImportTarget& target_;
  ImportedHistoryIds& remembered_;
  HistoryReport& report_;
  Batch batch_, flushing_;
  BackgroundHistorySync sync_;
  WorkAhead<Result<std::optional<PreparedClaudeRecord>>> preparing_;  // last: stopped before the rest goes
};

}  // namespace

HistoryOutcome importClaudeHistory(const std::string& officialDesktopData, const std::string& officialCodeDir,
                                   const DesktopProfileDir& profile, HistoryDeadline deadline,
                                   std::size_t preparingThreads) {
  const std::string appData = profile.claudeDesktopAppData();
  auto tenancy = claudeVelnorTenancy(appData);
  if (!tenancy.ok()) return {{}, tenancy.error()};
  auto records = officialClaudeRecords(joinPath({officialDesktopData, "claude-code-sessions"}));
  if (!records.ok()) return {{}, records.error()};

  ClaudeImportTarget target{joinPath({appData, "claude-code-sessions", tenancy->installID, tenancy->organisationID}),
                            joinPath({profile.claudeDesktopCodeData(), "projects"}), *tenancy};
  ClaudeTranscriptFinder transcripts(joinPath({officialCodeDir, "projects"}));
  // A session imported before and deleted since stays deleted: it is neither
  // imported nor counted.
  auto remembered = ImportedHistoryIds::open(profile.historyImported());
  if (!remembered.ok()) return {{}, remembered.error()};
  // The memory names records of the session folder. A folder that is missing
  // holds none of them (Claude-3p was cleared, or its install id made anew,
  // which names another folder): the memory starts over before the folder is
  // made, so that only a session the user deleted from the folder it was
  // imported into stays deleted.
  if (Result<FileInfo> folder = lstatPath(target.sessionsDir); !folder.ok() && folder.error().is(errNotExist)) {
    if (Status s = remembered->forgetAll(); !s.ok()) return {{}, s.error()};
  }
  std::erase_if(*records, [&](const ClaudeSessionRecord& r) { return remembered->contains(baseName(r.path)); });

  HistoryOutcome outcome;
  const std::size_t batchSize = recordBatchSize();
  ClaudeRecordItems items(*records, transcripts, target, *remembered, profile.dir(), deadline, preparingThreads,
                          batchSize, outcome.report);
  importHistoryItems(items, records->size(), deadline, {batchSize, kBatchTime}, outcome.report);
  return outcome;
}

}  // namespace velnor
