/*
 * Runs the desktop history import inside the test process against a throwaway profile and judges
 * it by what it leaves on disk, mainly the text of history-import.log. Each test builds a
 * ClaudeProfile, lays out its data, derives the official homes from it and calls
 * importDesktopHistory or, where the profile's lock and a deadline matter,
 * runDesktopHistoryImport. The log starts with one line of counters, followed by notes or an
 * error. An import writes the log anew, so a test that imports twice has to read it between the
 * runs.
 */
#include "history/desktop_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/file_descriptor.h"
#include "history/claude_fixture.h"
#include "support/codex_home.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::ClaudeProfile;
using support::readFile;
using support::testUUID;

// The capture groups are imported, existing, skipped and deferred in that order, so counters[3] is
// the skipped count. The pattern ends with the line's own newline, which lets a test append the
// notes it expects straight after it.
const std::string kCounterLine =
    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ imported=(\d+) existing=(\d+) skipped=(\d+) deferred=(\d+)\n)";

// The official homes of the profile's home, as `open` would find them with
// neither CLAUDE_CONFIG_DIR nor CODEX_HOME set.
OfficialHomes homesOf(const ClaudeProfile& profile) { return officialHomes(profile.home(), nullptr, nullptr); }

// A missing log becomes a text that none of the patterns match, so the test fails with a readable
// message.
std::string logOf(const ClaudeProfile& profile) {
  return readFile(profile.desktopDir() + "/history-import.log").value_or("<no log>");
}

TEST(DesktopHistory, LogOfAnImportWithoutOfficialData) {
  ClaudeProfile profile;
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  // regex_match has to cover the whole log, so this also proves that no note or error follows the
  // counters.
  EXPECT_TRUE(std::regex_match(
      logOf(profile), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ imported=0 existing=0 skipped=0 deferred=0\n)")))
      << logOf(profile);
  EXPECT_EQ(support::modeOf(profile.desktopDir() + "/history-import.log"), 0600);
}

TEST(DesktopHistory, LogOfAFailedImport) {
  ClaudeProfile profile;
  // An install id that is not a UUID fails the import as a whole. The log still gets its counter
  // line, with the error on the line after it.
  support::writeFile(profile.desktopDir() + "/Claude-3p/ant-did", "");
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  EXPECT_TRUE(std::regex_match(logOf(profile), std::regex(kCounterLine + "error: Claude install id is not a UUID\n")))
      << logOf(profile);
}

TEST(DesktopHistory, LogKeepsFiftyNotesAndCountsEveryItem) {
  ClaudeProfile profile;
  // The last argument falls as i grows, from 1'699'999'999 to 1'699'999'940, and the notes below
  // are expected from i = 1 on: the record with the highest value is reported first.
  for (int i = 1; i <= 60; ++i) profile.addRecord(testUUID(i), "not json", 1'700'000'000 - i);
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  std::string log = logOf(profile);
  std::smatch counters;
  ASSERT_TRUE(std::regex_search(log, counters, std::regex("^" + kCounterLine))) << log;
  // All 60 broken records count as skipped although only 50 of them get a note.
  EXPECT_EQ(counters[3].str(), "60");
  std::string expectedNotes;
  for (int i = 1; i <= 50; ++i) expectedNotes += "claude: local_" + testUUID(i) + ".json: record is not JSON\n";
  // counters[0] is the whole matched line with its newline, so the rest of the log is compared
  // exactly and a 51st note would fail.
  EXPECT_EQ(log.substr(counters[0].length()), expectedNotes);
}

TEST(DesktopHistory, LinkAtTheLogsPlaceIsRefused) {
  ClaudeProfile profile;
  support::TempDir elsewhere;
  support::writeFile(elsewhere.join("target"), "not yours");
  // symlink makes no directories, so writing a file first ensures that the desktop directory is
  // there.
  support::writeFile(profile.desktopDir() + "/placeholder", "");
  const std::string log = profile.desktopDir() + "/history-import.log";
  ASSERT_EQ(::symlink(elsewhere.join("target").c_str(), log.c_str()), 0);
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  EXPECT_EQ(readFile(elsewhere.join("target")), "not yours");
  char target[PATH_MAX];
  ssize_t n = ::readlink(log.c_str(), target, sizeof target);
  ASSERT_GT(n, 0) << "the link stays in place";
  // readlink adds no terminating zero, so the string is built from the n bytes it reported.
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(n)), elsewhere.join("target"));
}

TEST(DesktopHistory, ImportsFromTheOfficialHomesItIsGiven) {
  // The official places come from the caller, not from the environment: a
  // Claude Code directory elsewhere than under the home is read from there.
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101));
  const std::string elsewhere = profile.home() + "/elsewhere";
  // After the rename the session's transcript is no longer where homesOf points, so the first
  // import counts the session as skipped.
  ASSERT_EQ(::rename(profile.codeDir().c_str(), elsewhere.c_str()), 0);
  OfficialHomes official = homesOf(profile);
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), official);
  EXPECT_NE(logOf(profile).find("imported=0 existing=0 skipped=1"), std::string::npos) << logOf(profile);

  // Only this field changes between the two runs. The second import takes the session the first
  // one skipped, so a skip must not be remembered as done.
  official.claudeCodeDir = elsewhere;
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), official);
  EXPECT_NE(logOf(profile).find("imported=1 existing=0 skipped=0"), std::string::npos) << logOf(profile);
}

TEST(DesktopHistory, EveryNoteIsOneLineWhateverTheValuesItNames) {
  ClaudeProfile profile;
  const OfficialHomes homes = homesOf(profile);
  {
    support::OfficialCodexHome official(homes.codexHome);
    // Both rollouts lie outside the Codex home, so each thread yields a note that carries its id,
    // line break included.
    official.addThread({"line\nbreak", "openai", "/outside/a.jsonl", 2});
    official.addThread({"carriage\rreturn", "openai", "/outside/b.jsonl", 1});
  }
  importDesktopHistory(DesktopApp::codexDesktop, DesktopProfileDir(profile.desktopDir()), homes);
  // Four backslashes in the literal are two in the regex, which match one in the log: the id must
  // appear as a backslash and a letter, not as a real line break.
  EXPECT_TRUE(std::regex_match(
      logOf(profile), std::regex(kCounterLine + "codex: line\\\\nbreak: rollout is outside the Codex home\n"
                                                "codex: carriage\\\\rreturn: rollout is outside the Codex home\n")))
      << logOf(profile);
}

// Two imports of one profile never run at once: the second waits for the
// first within its deadline, and leaves the profile and the log to it when
// the deadline passes first.
TEST(DesktopHistory, AnImportWaitsForTheOneRunningOnTheProfile) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101));
  const DesktopProfileDir dir(profile.desktopDir());
  support::writeFile(profile.desktopDir() + "/history-import.log", "earlier\n");
  // The running import, as another process holds it: a lock on its own open file.
  FileDescriptor running(::open(dir.historyImportLock().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(running.valid());
  // flock belongs to the open file, not to the process, so this lock conflicts with the one the
  // import takes through its own open.
  ASSERT_EQ(::flock(running.get(), LOCK_EX), 0);

  // The lock is held for the whole 300 ms, so this call has to give up without touching the log.
  runDesktopHistoryImport(DesktopApp::claudeDesktop, dir, homesOf(profile),
                          HistoryDeadline::after(std::chrono::milliseconds(300)));
  EXPECT_EQ(logOf(profile), "earlier\n");
  // modeOf gives -1 where nothing exists: the import did not even make its directory.
  EXPECT_EQ(support::modeOf(profile.desktopDir() + "/Claude-3p"), -1);

  // Released while the second import waits: it runs then, to its end.
  std::thread finish([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    (void)running.close("lock");
  });
  runDesktopHistoryImport(DesktopApp::claudeDesktop, dir, homesOf(profile),
                          HistoryDeadline::after(std::chrono::seconds(20)));
  // The join must come before the end of the scope: the thread uses running by reference, and
  // destroying a joinable std::thread ends the program.
  finish.join();
  EXPECT_NE(logOf(profile).find(" imported=1 existing=0 skipped=0 deferred=0\n"), std::string::npos) << logOf(profile);
}

TEST(DesktopHistory, AnApplicationOfNoKindImportsNothing) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101));
  // Gives the snapshot an existing directory to describe. The comparison then shows that not even
  // a log is written.
  support::writeFile(profile.desktopDir() + "/placeholder", "");
  const auto before = support::snapshotTree(profile.desktopDir());
  importDesktopHistory(DesktopApp::none, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  EXPECT_EQ(support::snapshotTree(profile.desktopDir()), before);
}

}  // namespace
}  // namespace velnor
