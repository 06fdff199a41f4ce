/*
 * Checks which directories officialHomes picks: an absolute override is taken as it is, while an
 * unset, empty or relative one falls back to a dot directory under the given home.
 */
#include "store/official_homes.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(OfficialHomes, TakeOnlyAbsoluteValuesOfTheirVariables) {
  const struct {
    const char* value;  // of CLAUDE_CONFIG_DIR and CODEX_HOME alike; nullptr: unset
    std::string claudeCodeDir;
    std::string codexHome;
  } cases[] = {
      {nullptr, "/home/ann/.claude", "/home/ann/.codex"},
      {"", "/home/ann/.claude", "/home/ann/.codex"},
      {"relative/dir", "/home/ann/.claude", "/home/ann/.codex"},
      {"/opt/dir", "/opt/dir", "/opt/dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    // One value goes to both parameters, so each row checks both fallbacks. The desktop data path
    // depends on the home alone and stays the same.
    const OfficialHomes homes = officialHomes("/home/ann", c.value, c.value);
    EXPECT_EQ(homes.claudeDesktopData, "/home/ann/Library/Application Support/Claude");
    EXPECT_EQ(homes.claudeCodeDir, c.claudeCodeDir);
    EXPECT_EQ(homes.codexHome, c.codexHome);
  }
  // The two variables are independent of each other.
  const OfficialHomes mixed = officialHomes("/home/ann", "/cfg/claude", nullptr);
  EXPECT_EQ(mixed.claudeCodeDir, "/cfg/claude");
  EXPECT_EQ(mixed.codexHome, "/home/ann/.codex");
}

}  // namespace
}  // namespace velnor
