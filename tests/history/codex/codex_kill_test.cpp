// The Codex import killed with SIGKILL at random points, then run again.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "history/codex/codex_history.h"
#include "support/codex_home.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::codexRolloutName;
using support::codexRolloutSwitched;
using support::codexRolloutText;
using support::OfficialCodexHome;
using support::queryRows;
using support::readFile;
using support::TempDir;

constexpr int kThreads = 160;

std::string threadId(int n) { return support::codexThreadId(n); }

std::size_t rolloutSize(int n) { return n % 40 == 0 ? (3u << 20) : 1000u + 997u * static_cast<unsigned>(n % 13); }

// Small batches, so that the kills fall between many commits as well as
// inside them.
constexpr CodexBatchBounds kBatches{16, std::chrono::seconds(1)};

// Starts the import in a child process; gives its process id.
pid_t startImport(const std::string& official, const std::string& isolated) {
  pid_t child = ::fork();
  if (child == 0) {
    HistoryOutcome outcome = importCodexHistory(official, isolated, isolated + "-imported",
                                                HistoryDeadline::after(std::chrono::minutes(5)), kBatches);
    ::_exit(outcome.error.ok() ? 0 : 1);
  }
  return child;
}

// What a killed import may leave: committed threads with everything they
// need, whole copies under final names, sound databases.
void expectConsistent(const std::string& official, const std::string& isolated, const std::string& when) {
  for (const char* name : {"state_5.sqlite", "thread_history_3.sqlite"}) {
    const std::string path = isolated + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    EXPECT_EQ(queryRows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << when << ": " << name;
    // Never a half-built schema under the final name.
    EXPECT_EQ(queryRows(path, "SELECT count(*) FROM sqlite_master"),
              queryRows(official + "/" + name, "SELECT count(*) FROM sqlite_master"))
        << when << ": " << name;
  }
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(isolated + "/sessions", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename();
    if (!it->is_regular_file() || name.rfind(".velnor-history-", 0) == 0) continue;
    const std::string id = name.substr(name.size() - 6 - 36, 36);
    const int n = std::stoi(id.substr(24));
    EXPECT_EQ(readFile(it->path()), codexRolloutSwitched(codexRolloutText(id, "openai", rolloutSize(n))))
        << when << ": " << name;
  }
  if (!std::filesystem::exists(isolated + "/state_5.sqlite")) return;
  // A thread in the state database has its rollout and its history rows.
  for (const std::string& id : queryRows(isolated + "/state_5.sqlite", "SELECT id FROM threads")) {
    EXPECT_TRUE(std::filesystem::exists(isolated + "/sessions/" + codexRolloutName(id))) << when << ": " << id;
    EXPECT_EQ(queryRows(isolated + "/thread_history_3.sqlite",
                        "SELECT count(*) FROM thread_items WHERE thread_id = '" + id + "'"),
              std::vector<std::string>{"3"})
        << when << ": " << id;
  }
}

TEST(CodexImportKilled, LeavesSoundDatabasesAndWholeRolloutsAndTheRerunCompletes) {
  TempDir tmp;
  OfficialCodexHome official(tmp.join("official"));
  for (int n = 1; n <= kThreads; ++n) {
    const std::string id = threadId(n);
    support::writeFile(official.home() + "/sessions/" + codexRolloutName(id),
                       codexRolloutText(id, "openai", rolloutSize(n)));
    official.addThread({id, "openai", "sessions/" + codexRolloutName(id), n});
    if (n > 1) official.addSpawnEdge(threadId(n - 1), id);
  }
  official.close();
  // A name per thread, the official index in another order than the import's.
  std::vector<std::string> nameLines;
  for (int n = 1; n <= kThreads; ++n) {
    nameLines.push_back("{\"id\":\"" + threadId(n) + "\",\"thread_name\":\"" + std::to_string(n) + "\"}");
  }
  std::string index;
  for (const std::string& line : nameLines) index += line + "\n";
  support::writeFile(official.home() + "/session_index.jsonl", index);
  std::sort(nameLines.begin(), nameLines.end());

  // How long a whole import takes here, to spread the kills over it.
  const auto started = std::chrono::steady_clock::now();
  pid_t timing = startImport(official.home(), tmp.join("timing"));
  int status = 0;
  ::waitpid(timing, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(queryRows(tmp.join("timing/state_5.sqlite"), "SELECT count(*) FROM threads"),
            std::vector<std::string>{std::to_string(kThreads)});

  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::mt19937 random(seed);
  const auto wholeMicros = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  for (int round = 0; round < 5; ++round) {
    const std::string isolated = tmp.join("isolated-" + std::to_string(round));
    // Two kills into the same profile, the second into the first's remains.
    std::string when = "seed " + std::to_string(seed) + ", round " + std::to_string(round);
    for (int kill = 0; kill < 2; ++kill) {
      const auto delay = std::chrono::microseconds(random() % static_cast<unsigned>(wholeMicros + 1));
      pid_t child = startImport(official.home(), isolated);
      std::this_thread::sleep_for(delay);
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      when += ", killed after " + std::to_string(delay.count()) + " us";
      expectConsistent(official.home(), isolated, when);
    }

    HistoryOutcome rerun = importCodexHistory(official.home(), isolated, isolated + "-imported",
                                              HistoryDeadline::after(std::chrono::minutes(5)));
    ASSERT_TRUE(rerun.error.ok()) << when << ": " << rerun.error.error().text();
    EXPECT_EQ(rerun.report.skipped, 0) << when;
    EXPECT_EQ(rerun.report.deferred, 0) << when;
    expectConsistent(official.home(), isolated, when + ", after the rerun");
    EXPECT_EQ(queryRows(isolated + "/state_5.sqlite", "SELECT count(*) FROM threads"),
              std::vector<std::string>{std::to_string(kThreads)})
        << when;
    EXPECT_EQ(queryRows(isolated + "/thread_history_3.sqlite", "SELECT count(*) FROM thread_items"),
              std::vector<std::string>{std::to_string(3 * kThreads)})
        << when;
    // Every thread is named once, whichever run committed it.
    std::vector<std::string> named;
    const std::string isolatedIndex = readFile(isolated + "/session_index.jsonl").value_or("");
    for (std::size_t at = 0, end; at < isolatedIndex.size(); at = end + 1) {
      end = isolatedIndex.find('\n', at);
      if (end == std::string::npos) end = isolatedIndex.size();
      // A line cut short by a kill stays, unread; the thread is named again after it.
      if (isolatedIndex.compare(at, 1, "{") == 0 && isolatedIndex[end - 1] == '}') {
        named.push_back(isolatedIndex.substr(at, end - at));
      }
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, nameLines) << when;
    // Spawn edges are linked after the threads of a run that imported some:
    // a kill between a run's last thread and that step leaves them to the
    // next run that imports a thread.
    if (rerun.report.imported > 0) {
      EXPECT_EQ(queryRows(isolated + "/state_5.sqlite", "SELECT count(*) FROM thread_spawn_edges"),
                std::vector<std::string>{std::to_string(kThreads - 1)})
          << when;
    }
  }
}

}  // namespace
}  // namespace velnor
