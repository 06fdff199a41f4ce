#include "store/clients.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Clients, TableAndPreferredModels) {
  EXPECT_EQ(clientTable().size(), 7u);
  EXPECT_EQ(displayName("gemini"), "Gemini CLI");
  EXPECT_EQ(displayName("opencode"), "OpenCode");
  EXPECT_EQ(displayName("qwen"), "Qwen Code");
  EXPECT_EQ(displayName("claude"), "Claude Code");
  EXPECT_FALSE(displayName("Claude").has_value());
  EXPECT_FALSE(displayName("").has_value());
  EXPECT_EQ(preferredModels("claude").front(), "claude-sonnet-5-5");
  EXPECT_EQ(preferredModels("codex").size(), 4u);
  for (const char* c : {"aider", "continue", "opencode", "qwen", "gemini", "unknown"}) {
    EXPECT_TRUE(preferredModels(c).empty()) << c;
  }
}

// Continue keeps its managed profile and is also launched (as the Continue CLI);
// the lists the usage text, the page and the completions are made from follow
// the table's order.
TEST(Clients, LaunchedAndListedClientsInTableOrder) {
  using Ids = std::vector<std::string_view>;
  EXPECT_EQ(launchableClients(), (Ids{"claude", "codex", "aider", "continue", "opencode", "qwen"}));
  EXPECT_EQ(listedClients(), (Ids{"claude", "codex", "aider", "continue", "opencode", "qwen"}));
  const ClientInfo& cont = *findClient("continue");
  EXPECT_TRUE(cont.managedProfile);
  EXPECT_EQ(cont.launch, LaunchStyle::continueCli);
  EXPECT_EQ(cont.executable, "cn");
  EXPECT_EQ(findClient("opencode")->executable, "opencode");
  EXPECT_EQ(findClient("qwen")->executable, "qwen");
  for (const char* c : {"opencode", "qwen", "continue"}) {
    EXPECT_FALSE(findClient(c)->claudeModelsOnly) << c;
    EXPECT_EQ(findClient(c)->desktopApp, DesktopApp::none) << c;
  }
}

}  // namespace
}  // namespace velnor
