// The import as a program of its own: killed at random moments, and run with
// few descriptors.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/path.h"
#include "history/claude_fixture.h"
#include "support/run_binary.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::ClaudeProfile;
using support::kProject;
using support::readFile;
using support::testUUID;

// Points HOME at the profile and unsets CLAUDE_CONFIG_DIR, so a value inherited from the machine
// that runs the tests cannot lead the import to other data.
std::vector<std::string> importEnvironment(const ClaudeProfile& profile) {
  return support::environWith({{"HOME", profile.home()}, {"CLAUDE_CONFIG_DIR", support::kUnset}});
}

// The budget of 600000 ms is ten minutes, so a run here is meant to end by itself or by the kill,
// not by its deadline.
std::vector<std::string> importArguments(const ClaudeProfile& profile, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"claude", profile.desktopDir(), "--budget-ms", "600000"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The counters of the log's first line, or nothing.
std::optional<std::array<long, 4>> logCounters(const ClaudeProfile& profile) {
  auto log = readFile(profile.desktopDir() + "/history-import.log");
  std::smatch m;
  if (!log ||
      !std::regex_search(*log, m, std::regex(R"(imported=(\d+) existing=(\d+) skipped=(\d+) deferred=(\d+)\n)"))) {
    return std::nullopt;
  }
  // Index 2 is skipped and index 3 is deferred. The matches point into the log's text, which has
  // to stay alive until they are converted.
  return std::array<long, 4>{std::stol(m[1]), std::stol(m[2]), std::stol(m[3]), std::stol(m[4])};
}

// rfind starting at position 0 can match only there, which makes this a prefix test on the last
// part of the path.
bool isTemporary(const std::string& relative) { return baseName(relative).rfind(".velnor-history-", 0) == 0; }

// The inode reveals a file that was replaced by another with the same content, which comparing
// contents cannot.
struct FileIdentity {
  ino_t inode;
  std::string content;
};

// Every published file below `root` with its inode and content.
std::map<std::string, FileIdentity> publishedFiles(const std::string& root) {
  std::map<std::string, FileIdentity> files;
  for (const auto& [relative, description] : support::snapshotTree(root)) {
    // Temporary files are left out because a killed run may leave one half written. Only files
    // under their final names have to be whole.
    if (description.rfind("file ", 0) != 0 || isTemporary(relative)) continue;
    struct stat st;
    if (::lstat((root + "/" + relative).c_str(), &st) != 0) continue;
    files[relative] = {st.st_ino, readFile(root + "/" + relative).value_or("")};
  }
  return files;
}

TEST(HistoryImportProcess, KilledAtRandomMomentsLeavesNoHalfFileAndRecovers) {
  ClaudeProfile profile;
  constexpr int kSessions = 16;
  std::mt19937 random(std::random_device{}());
  const unsigned seed = random();
  SCOPED_TRACE("seed " + std::to_string(seed));
  random.seed(seed);
  for (int i = 1; i <= kSessions; ++i) {
    // Transcripts up to 2 MiB, so that kills land inside copies too.
    std::string transcript(std::uniform_int_distribution<std::size_t>(0, 2u << 20)(random), 'x');
    for (std::size_t at = 0; at < transcript.size(); at += 4096)
      transcript[at] = static_cast<char>('a' + (i + at) % 26);
    profile.addSession(testUUID(i), testUUID(100 + i), 1'700'000'000 - i, transcript);
    for (int f = 0; f < 3; ++f) {
      support::writeFile(profile.projects() + "/" + std::string(kProject) + "/" + testUUID(100 + i) + "/tool-" +
                             std::to_string(f) + ".txt",
                         std::string(static_cast<std::size_t>(1000 * f * i), 'c'));
    }
  }
  // Files of the user's own in the isolated profile that no import may touch.
  const std::string isolatedProject = profile.isolatedProjects() + "/" + std::string(kProject);
  support::writeFile(isolatedProject + "/" + testUUID(105) + ".jsonl", "mine\n", 0600);
  support::writeFile(isolatedProject + "/" + testUUID(107) + "/tool-1.txt", "mine too", 0600);
  const auto official = support::snapshotTree(profile.home() + "/Library");
  const auto officialCode = support::snapshotTree(profile.codeDir());

  // How long one whole import takes here, each in a profile of its own: the
  // quickest of a few, because other tests run beside this one and the load
  // changes, and a kill timed by a slow import would come after a quick one ended.
  support::RunOptions options;
  options.env = importEnvironment(profile);
  std::chrono::steady_clock::duration wholeRun = std::chrono::steady_clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto full = support::runProgram(
        VELNOR_HISTORY_IMPORT, {"claude", profile.home() + "/scratch-" + std::to_string(i), "--budget-ms", "600000"},
        options);
    ASSERT_EQ(full.exitCode, 0) << full.err;
    wholeRun = std::min(wholeRun, std::chrono::steady_clock::now() - started);
  }

  // Kill runs after a random part of that time until one finishes by itself.
  std::map<std::string, FileIdentity> seen = publishedFiles(profile.desktopDir());
  int killed = 0;
  for (int run = 0; run < 60; ++run) {
    const pid_t pid = support::spawnProgram(VELNOR_HISTORY_IMPORT, importArguments(profile), options.env, -1, -1, -1);
    ASSERT_GT(pid, 0);
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(wholeRun) *
                       std::uniform_real_distribution<double>(0.0, 0.3)(random);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const bool finished = !WIFSIGNALED(status);
    killed += !finished;

    // Whatever is published is whole: transcripts equal their official copies,
    // records are complete, and nothing published before was replaced (the
    // log is the one file each import writes anew).
    const auto now = publishedFiles(profile.desktopDir());
    for (const auto& [relative, file] : now) {
      SCOPED_TRACE(relative);
      if (relative == "history-import.log") continue;
      if (relative == "history-imported") {
        // Appended to, never rewritten: what an earlier run recorded stays.
        if (auto before = seen.find(relative); before != seen.end()) {
          EXPECT_EQ(before->second.inode, file.inode);
          EXPECT_EQ(file.content.substr(0, before->second.content.size()), before->second.content);
        }
        continue;
      }
      if (relative.rfind("code/projects/", 0) == 0) {
        if (file.content == "mine\n" || file.content == "mine too") continue;
        EXPECT_EQ(readFile(profile.codeDir() + "/" + relative.substr(5)), file.content);
      } else if (relative.find("claude-code-sessions/") != std::string::npos) {
        auto record = json::parseExact(file.content);
        ASSERT_TRUE(record.ok());
        EXPECT_NE(json::member(*record, "indexedAt"), nullptr);
      }
      if (auto before = seen.find(relative); before != seen.end()) {
        EXPECT_EQ(before->second.inode, file.inode);
        EXPECT_EQ(before->second.content, file.content);
      }
    }
    seen = now;
    if (finished) break;
  }
  EXPECT_GE(killed, 3) << "too few runs were cut short to test anything";

  auto rerun = support::runProgram(VELNOR_HISTORY_IMPORT, importArguments(profile), options);
  ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
  auto counters = logCounters(profile);
  ASSERT_TRUE(counters.has_value());
  EXPECT_EQ((*counters)[2], 0);
  EXPECT_EQ((*counters)[3], 0);
  // Every session is in place and remembered exactly once, whichever run
  // imported it and wherever a run was cut short.
  EXPECT_EQ(support::listDir(profile.isolatedSessions()).size(), static_cast<std::size_t>(kSessions));
  std::string expected;
  for (int i = 1; i <= kSessions; ++i) expected += "local_" + testUUID(i) + ".json\n";
  std::string remembered = readFile(profile.desktopDir() + "/history-imported").value_or("");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = remembered.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(remembered.substr(at, end - at + 1));
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line;
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(readFile(isolatedProject + "/" + testUUID(105) + ".jsonl"), "mine\n");
  EXPECT_EQ(readFile(isolatedProject + "/" + testUUID(107) + "/tool-1.txt"), "mine too");
  for (int i = 1; i <= kSessions; ++i) {
    if (i == 5) continue;
    const std::string name = testUUID(100 + i) + ".jsonl";
    EXPECT_EQ(readFile(isolatedProject + "/" + name),
              readFile(profile.projects() + "/" + std::string(kProject) + "/" + name))
        << name;
  }
  EXPECT_EQ(support::snapshotTree(profile.home() + "/Library"), official);
  EXPECT_EQ(support::snapshotTree(profile.codeDir()), officialCode);
}

// Copies 150 sessions of 21 files, 3150 in all, with at most 64 files open. One descriptor left
// open for each session would be enough to run out.
TEST(HistoryImportProcess, FinishesWithSixtyFourDescriptors) {
  ClaudeProfile profile;
  constexpr int kSessions = 150;
  for (int i = 1; i <= kSessions; ++i) {
    profile.addSession(testUUID(i), testUUID(1000 + i), 1'700'000'000 - i);
    const std::string companion = profile.projects() + "/" + std::string(kProject) + "/" + testUUID(1000 + i);
    for (int f = 0; f < 20; ++f) {
      // The remainders spread 20 files over 12 directories, d0/e0 to d3/e2, where f = 0 and f = 12
      // share d0/e0. The walk thus has to go down two levels in each companion directory.
      support::writeFile(
          companion + "/d" + std::to_string(f % 4) + "/e" + std::to_string(f % 3) + "/f" + std::to_string(f) + ".txt",
          "content " + std::to_string(f));
    }
  }
  support::RunOptions options;
  options.env = importEnvironment(profile);
  auto run = support::runProgram(VELNOR_HISTORY_IMPORT, importArguments(profile, {"--max-open-files", "64"}), options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto counters = logCounters(profile);
  ASSERT_TRUE(counters.has_value()) << readFile(profile.desktopDir() + "/history-import.log").value_or("");
  EXPECT_EQ(*counters, (std::array<long, 4>{kSessions, 0, 0, 0}));
  std::size_t copied = 0;
  for (const auto& entry : support::snapshotTree(profile.isolatedProjects()))
    copied += entry.second.rfind("file", 0) == 0;
  // Per session, the transcript and its 20 companion files.
  EXPECT_EQ(copied, static_cast<std::size_t>(kSessions * 21));
}

}  // namespace
}  // namespace velnor
