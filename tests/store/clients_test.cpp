/*
 * Pins what the client table says through its lookup functions: display names, preferred models,
 * the order of the lists and how single clients are launched. The tests only read and share no
 * state, so they can run in any order.
 */
#include "store/clients.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Clients, TableAndPreferredModels) {
  // Ten entries, though the launchable and listed ids below number nine: gemini has a display name
  // but appears in neither list.
  EXPECT_EQ(clientTable().size(), 10u);
  EXPECT_EQ(displayName("gemini"), "Gemini CLI");
  EXPECT_EQ(displayName("opencode"), "OpenCode");
  EXPECT_EQ(displayName("qwen"), "Qwen Code");
  EXPECT_EQ(displayName("copilot"), "GitHub Copilot CLI");
  EXPECT_EQ(displayName("pi"), "Pi");
  EXPECT_EQ(displayName("cline"), "Cline");
  EXPECT_EQ(displayName("claude"), "Claude Code");
  // Ids match by exact letter case, and an id that is not found gives an empty optional instead of
  // some fallback name.
  EXPECT_FALSE(displayName("Claude").has_value());
  EXPECT_FALSE(displayName("").has_value());
  EXPECT_EQ(preferredModels("claude").front(), "claude-sonnet-5-5");
  EXPECT_EQ(preferredModels("codex").size(), 4u);
  // A known client without preferences and an unknown id both give an empty list, so emptiness
  // does not tell whether a client exists.
  for (const char* c : {"aider", "continue", "opencode", "qwen", "copilot", "pi", "cline", "gemini", "unknown"}) {
    EXPECT_TRUE(preferredModels(c).empty()) << c;
  }
}

// Continue keeps its managed profile and is also launched (as the Continue CLI);
// the lists the usage text, the page and the completions are made from follow
// the table's order.
TEST(Clients, LaunchedAndListedClientsInTableOrder) {
  using Ids = std::vector<std::string_view>;
  const Ids terminal = {"claude", "codex", "aider", "continue", "opencode", "qwen", "copilot", "pi", "cline"};
  EXPECT_EQ(launchableClients(), terminal);
  EXPECT_EQ(listedClients(), terminal);
  const ClientInfo& cont = *findClient("continue");
  EXPECT_TRUE(cont.managedProfile);
  EXPECT_EQ(cont.launch, LaunchStyle::continueCli);
  // The program to run can differ from the id: continue is started as cn, while the five clients
  // checked next use their id.
  EXPECT_EQ(cont.executable, "cn");
  EXPECT_EQ(findClient("opencode")->executable, "opencode");
  EXPECT_EQ(findClient("qwen")->executable, "qwen");
  EXPECT_EQ(findClient("copilot")->executable, "copilot");
  EXPECT_EQ(findClient("pi")->executable, "pi");
  EXPECT_EQ(findClient("cline")->executable, "cline");
  for (const char* c : {"opencode", "qwen", "continue", "copilot", "pi", "cline"}) {
    EXPECT_FALSE(findClient(c)->claudeModelsOnly) << c;
    EXPECT_EQ(findClient(c)->desktopApp, DesktopApp::none) << c;
  }
}

}  // namespace
}  // namespace velnor
