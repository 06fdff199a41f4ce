// The import's copies reach stable storage before anything that names them
// does: a Codex batch's commit, a Claude record. The import's file steps are
// traced (base/file_faults.h) and their order checked: every copy written or
// published before a naming step is covered by a flush between the two.

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_faults.h"
#include "base/path.h"
#include "history/claude_fixture.h"
#include "history/codex/codex_history.h"
#include "store/state_dir.h"
#include "support/codex_home.h"
#include "support/temp_home.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::ClaudeProfile;
using support::testUUID;

// The file steps taken while it lives.
class StepTrace {
 public:
  StepTrace() {
    setFileTraceHook([this](FileStep step, const std::string& path) { steps.emplace_back(step, path); });
  }
  ~StepTrace() { setFileTraceHook({}); }
  StepTrace(const StepTrace&) = delete;
  StepTrace& operator=(const StepTrace&) = delete;

  std::vector<std::pair<FileStep, std::string>> steps;
};

bool under(const std::string& path, const std::string& dir) { return path.rfind(dir + "/", 0) == 0; }

using StepTest = std::function<bool(FileStep, const std::string&)>;

// Every copy step (`isCopy`) before a naming step (`names`) is followed by a
// flush of the profile (`profile`, or one of the copies themselves) before
// that naming step. Expects at least `namings` naming steps, so that the check
// cannot pass on a trace that never names anything.
void expectCopiesFlushedBeforeNamed(const StepTrace& trace, const std::string& profile, const StepTest& isCopy,
                                    const StepTest& names, int namings) {
  std::vector<std::string> unflushed;
  int copies = 0, named = 0;
  for (const auto& [step, path] : trace.steps) {
    if (step == FileStep::Sync && (path == profile || under(path, profile))) {
      unflushed.clear();
    } else if (isCopy(step, path)) {
      ++copies;
      unflushed.push_back(support::stepName(step) + " " + path);
    } else if (names(step, path)) {
      ++named;
      EXPECT_EQ(unflushed, std::vector<std::string>{})
          << "not flushed before " << support::stepName(step) << " " << path;
    }
  }
  EXPECT_GE(named, namings);
  EXPECT_GT(copies, 0);
}

// The rollouts are copied on a thread of their own, ahead of the rows: a copy
// for a later batch may come between a batch's flush and its commit. What
// must hold is that each batch's own rollouts are flushed before it commits.
TEST(ImportCopyDurability, CodexRolloutsAreFlushedBeforeTheirBatchCommits) {
  support::TempDir tmp;
  const std::string officialHome = tmp.join("official"), isolated = tmp.join("profile/codex-home");
  support::OfficialCodexHome official(officialHome);
  std::vector<std::string> rollouts;  // thread n's at n - 1
  for (int n = 1; n <= 5; ++n) {
    const std::string id = testUUID(n);
    const std::string relative = "sessions/2025/06/01/" + support::codexRolloutName(id);
    support::writeFile(officialHome + "/" + relative, support::codexRolloutText(id, "openai", 3000));
    official.addThread({id, "openai", relative, n});
    rollouts.push_back(isolated + "/" + relative);
  }
  official.close();

  StepTrace trace;
  // Batches of two threads, newest first: threads 5 and 4, 3 and 2, then 1,
  // each batch committing both databases.
  HistoryOutcome outcome =
      importCodexHistory(officialHome, isolated, tmp.join("profile/history-imported"),
                         HistoryDeadline::after(std::chrono::hours(1)), CodexBatchBounds{2, std::chrono::hours(1)});
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  ASSERT_EQ(outcome.report.imported, 5);
  const std::vector<std::vector<std::string>> batches = {
      {rollouts[4], rollouts[3]}, {rollouts[2], rollouts[1]}, {rollouts[0]}};

  std::map<std::string, std::size_t> linkedAt;  // rollout -> the step that published it
  std::optional<std::size_t> lastSync;
  std::size_t commits = 0;
  for (std::size_t i = 0; i < trace.steps.size(); ++i) {
    const auto& [step, path] = trace.steps[i];
    if (step == FileStep::Sync && (path == isolated || under(path, isolated))) lastSync = i;
    if (step == FileStep::Link && under(path, isolated + "/sessions")) linkedAt[path] = i;
    if (step != FileStep::Commit) continue;
    const std::size_t batch = commits++ / 2;
    ASSERT_LT(batch, batches.size()) << "more commits than batches";
    for (const std::string& rollout : batches[batch]) {
      auto linked = linkedAt.find(rollout);
      ASSERT_NE(linked, linkedAt.end()) << rollout << " not published before commit " << commits;
      EXPECT_TRUE(lastSync && *lastSync > linked->second) << rollout << " not flushed before commit " << commits;
    }
  }
  EXPECT_EQ(commits, 6u);
}

TEST(ImportCopyDurability, ClaudeTranscriptsAndRecordsAreFlushedBeforeTheRecordsArePublished) {
  ClaudeProfile profile;
  for (int n = 1; n <= 3; ++n) {
    profile.addSession(testUUID(n), testUUID(100 + n), 1'700'000'000 + n, "{\"type\":\"user\"}\n");
  }
  support::writeFile(profile.projects() + "/" + std::string(support::kProject) + "/" + testUUID(101) + "/tool/out.txt",
                     "out");

  StepTrace trace;
  HistoryOutcome outcome = profile.import();
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  ASSERT_EQ(outcome.report.imported, 3);
  const std::string records = profile.isolatedSessions();
  // A record's own bytes count as a copy: a record published empty would
  // stand for good, found present by every later import.
  expectCopiesFlushedBeforeNamed(
      trace, profile.desktopDir(),
      [&](FileStep step, const std::string& path) {
        const bool transcript =
            (step == FileStep::Write || step == FileStep::Link) && under(path, profile.isolatedProjects());
        return transcript || (step == FileStep::Write && under(path, records));
      },
      [&](FileStep step, const std::string& path) { return step == FileStep::Link && under(path, records); }, 3);
  // The records' names are flushed before their ids are remembered: an id that
  // outlived its record in a power cut would keep the session out for good.
  const std::string memory = DesktopProfileDir(profile.desktopDir()).historyImported();
  expectCopiesFlushedBeforeNamed(
      trace, profile.desktopDir(),
      [&](FileStep step, const std::string& path) { return step == FileStep::Link && under(path, records); },
      [&](FileStep step, const std::string& path) { return step == FileStep::Write && path == memory; }, 3);
}

// Each batch's flush runs while the next batch is copied: a later batch's
// copies may come between a batch's flush and its records. What must hold is
// that every record is published only after a flush that began once its own
// record and transcript were written. Eight descriptors in a batch (an eighth
// of 64) make twenty sessions three batches.
TEST(ImportCopyDurability, ClaudeRecordsArePublishedAfterTheirOwnCopiesAreFlushed) {
  ClaudeProfile profile;
  constexpr int kSessions = 20;
  for (int n = 1; n <= kSessions; ++n) {
    profile.addSession(testUUID(n), testUUID(100 + n), 1'700'000'000 + n, "{\"type\":\"user\"}\n");
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  StepTrace trace;
  HistoryOutcome outcome = profile.import();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text();
  ASSERT_EQ(outcome.report.imported, kSessions);

  const std::string records = profile.isolatedSessions();
  const std::string transcripts = profile.isolatedProjects() + "/" + std::string(support::kProject);
  // A record is written before the transcripts it names are copied, so a
  // session's last copy step is its transcript's.
  std::map<std::string, std::size_t> lastCopyStep;  // session id -> its transcript's last step
  std::vector<std::size_t> syncs;
  int published = 0;
  for (std::size_t i = 0; i < trace.steps.size(); ++i) {
    const auto& [step, path] = trace.steps[i];
    if (step == FileStep::Sync && (path == profile.desktopDir() || under(path, profile.desktopDir()))) {
      syncs.push_back(i);
    }
    for (int n = 1; n <= kSessions; ++n) {
      if ((step == FileStep::Write || step == FileStep::Link) &&
          path == transcripts + "/" + testUUID(100 + n) + ".jsonl") {
        lastCopyStep[testUUID(n)] = i;
      }
    }
    if (step != FileStep::Link || !under(path, records)) continue;
    ++published;
    const std::string id = baseName(path).substr(std::string("local_").size(), testUUID(1).size());
    auto copied = lastCopyStep.find(id);
    ASSERT_NE(copied, lastCopyStep.end()) << "record " << id << " published before its transcript";
    const bool flushed = std::any_of(syncs.begin(), syncs.end(), [&](std::size_t s) { return s > copied->second; });
    EXPECT_TRUE(flushed) << "record " << id << " published before its transcript was flushed";
  }
  EXPECT_EQ(published, kSessions);
  EXPECT_GE(syncs.size(), 3u) << "fewer batches than the descriptor bound makes";
}

}  // namespace
}  // namespace velnor
