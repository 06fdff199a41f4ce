#include "history/desktop_history.h"

#include <regex>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "history/claude_fixture.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::ClaudeProfile;
using support::readFile;
using support::testUUID;

const std::string kCounterLine = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ imported=(\d+) existing=(\d+) skipped=(\d+) deferred=(\d+)\n)";

// The official homes of the profile's home, as `open` would find them with
// neither CLAUDE_CONFIG_DIR nor CODEX_HOME set.
OfficialHomes homesOf(const ClaudeProfile& profile) { return officialHomes(profile.home(), nullptr, nullptr); }

std::string logOf(const ClaudeProfile& profile) {
  return readFile(profile.desktopDir() + "/history-import.log").value_or("<no log>");
}

TEST(DesktopHistory, LogOfAnImportWithoutOfficialData) {
  ClaudeProfile profile;
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  EXPECT_TRUE(std::regex_match(logOf(profile),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ imported=0 existing=0 skipped=0 deferred=0\n)")))
      << logOf(profile);
  EXPECT_EQ(support::modeOf(profile.desktopDir() + "/history-import.log"), 0600);
}

TEST(DesktopHistory, LogOfAFailedImport) {
  ClaudeProfile profile;
  support::writeFile(profile.desktopDir() + "/Claude-3p/ant-did", "");
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  EXPECT_TRUE(std::regex_match(logOf(profile), std::regex(kCounterLine + "error: Claude install id is not a UUID\n")))
      << logOf(profile);
}

TEST(DesktopHistory, LogKeepsFiftyNotesAndCountsEveryItem) {
  ClaudeProfile profile;
  for (int i = 1; i <= 60; ++i) profile.addRecord(testUUID(i), "not json", 1'700'000'000 - i);
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  std::string log = logOf(profile);
  std::smatch counters;
  ASSERT_TRUE(std::regex_search(log, counters, std::regex("^" + kCounterLine))) << log;
  EXPECT_EQ(counters[3].str(), "60");
  std::string expectedNotes;
  for (int i = 1; i <= 50; ++i) expectedNotes += "claude: local_" + testUUID(i) + ".json: record is not JSON\n";
  EXPECT_EQ(log.substr(counters[0].length()), expectedNotes);
}

TEST(DesktopHistory, LinkAtTheLogsPlaceIsRefused) {
  ClaudeProfile profile;
  support::TempDir elsewhere;
  support::writeFile(elsewhere.join("target"), "not yours");
  support::writeFile(profile.desktopDir() + "/placeholder", "");
  const std::string log = profile.desktopDir() + "/history-import.log";
  ASSERT_EQ(::symlink(elsewhere.join("target").c_str(), log.c_str()), 0);
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  EXPECT_EQ(readFile(elsewhere.join("target")), "not yours");
  char target[PATH_MAX];
  ssize_t n = ::readlink(log.c_str(), target, sizeof target);
  ASSERT_GT(n, 0) << "the link stays in place";
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(n)), elsewhere.join("target"));
}

TEST(DesktopHistory, ImportsFromTheOfficialHomesItIsGiven) {
  // The official places come from the caller, not from the environment: a
  // Claude Code directory elsewhere than under the home is read from there.
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101));
  const std::string elsewhere = profile.home() + "/elsewhere";
  ASSERT_EQ(::rename(profile.codeDir().c_str(), elsewhere.c_str()), 0);
  OfficialHomes official = homesOf(profile);
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), official);
  EXPECT_NE(logOf(profile).find("imported=0 existing=0 skipped=1"), std::string::npos) << logOf(profile);

  official.claudeCodeDir = elsewhere;
  importDesktopHistory(DesktopApp::claudeDesktop, DesktopProfileDir(profile.desktopDir()), official);
  EXPECT_NE(logOf(profile).find("imported=1 existing=0 skipped=0"), std::string::npos) << logOf(profile);
}

TEST(DesktopHistory, AnApplicationOfNoKindImportsNothing) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101));
  support::writeFile(profile.desktopDir() + "/placeholder", "");
  const auto before = support::snapshotTree(profile.desktopDir());
  importDesktopHistory(DesktopApp::none, DesktopProfileDir(profile.desktopDir()), homesOf(profile));
  EXPECT_EQ(support::snapshotTree(profile.desktopDir()), before);
}

}  // namespace
}  // namespace velnor
