#include "history/desktop_history.h"

#include <climits>
#include <regex>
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

std::string logOf(const ClaudeProfile& profile) {
  return readFile(profile.desktopDir() + "/history-import.log").value_or("<no log>");
}

TEST(DesktopHistory, RunningApplicationMeansNoImportAndNoLog) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101));
  support::writeFile(profile.desktopDir() + "/history-import.log", "earlier log\n", 0600);
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  support::writeFile(profile.desktopDir() + "/Claude-3p/Preferences", "{}");
  const std::string lock = std::string(host) + "-" + std::to_string(::getpid());
  ASSERT_EQ(::symlink(lock.c_str(), (profile.desktopDir() + "/Claude-3p/SingletonLock").c_str()), 0);
  const auto before = support::snapshotTree(profile.desktopDir());

  importDesktopHistory("claude", profile.desktopDir());
  EXPECT_EQ(support::snapshotTree(profile.desktopDir()), before);
}

TEST(DesktopHistory, LogOfAnImportWithoutOfficialData) {
  ClaudeProfile profile;
  importDesktopHistory("claude", profile.desktopDir());
  EXPECT_TRUE(std::regex_match(logOf(profile),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ imported=0 existing=0 skipped=0 deferred=0\n)")))
      << logOf(profile);
  EXPECT_EQ(support::modeOf(profile.desktopDir() + "/history-import.log"), 0600);
}

TEST(DesktopHistory, LogOfAFailedImport) {
  ClaudeProfile profile;
  support::writeFile(profile.desktopDir() + "/Claude-3p/ant-did", "");
  importDesktopHistory("claude", profile.desktopDir());
  EXPECT_TRUE(std::regex_match(logOf(profile), std::regex(kCounterLine + "error: Claude install id is not a UUID\n")))
      << logOf(profile);
}

TEST(DesktopHistory, LogKeepsFiftyNotesAndCountsEveryItem) {
  ClaudeProfile profile;
  for (int i = 1; i <= 60; ++i) profile.addRecord(testUUID(i), "not json", 1'700'000'000 - i);
  importDesktopHistory("claude", profile.desktopDir());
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
  importDesktopHistory("claude", profile.desktopDir());
  EXPECT_EQ(readFile(elsewhere.join("target")), "not yours");
  char target[PATH_MAX];
  ssize_t n = ::readlink(log.c_str(), target, sizeof target);
  ASSERT_GT(n, 0) << "the link stays in place";
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(n)), elsewhere.join("target"));
}

TEST(DesktopHistory, OfficialClaudePlaces) {
  ClaudeProfile profile;
  const struct {
    const char* configDir;  // nullptr: unset
    std::string codeDir;
  } cases[] = {
      {nullptr, profile.home() + "/.claude"},
      {"", profile.home() + "/.claude"},
      {"relative/claude", profile.home() + "/.claude"},
      {"/opt/claude-config", "/opt/claude-config"},
  };
  for (const auto& c : cases) {
    if (c.configDir == nullptr) {
      ::unsetenv("CLAUDE_CONFIG_DIR");
    } else {
      ::setenv("CLAUDE_CONFIG_DIR", c.configDir, 1);
    }
    auto paths = defaultClaudeOfficialPaths();
    ASSERT_TRUE(paths.ok());
    EXPECT_EQ(paths->desktopData, profile.home() + "/Library/Application Support/Claude");
    EXPECT_EQ(paths->codeDir, c.codeDir);
  }
  ::unsetenv("CLAUDE_CONFIG_DIR");
}

}  // namespace
}  // namespace velnor
