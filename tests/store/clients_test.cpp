#include "store/clients.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Clients, TableAndPreferredModels) {
  EXPECT_EQ(clientTable().size(), 5u);
  EXPECT_EQ(displayName("gemini"), "Gemini CLI");
  EXPECT_EQ(displayName("claude"), "Claude Code");
  EXPECT_FALSE(displayName("Claude").has_value());
  EXPECT_FALSE(displayName("").has_value());
  EXPECT_EQ(preferredModels("claude").front(), "claude-sonnet-5-5");
  EXPECT_EQ(preferredModels("codex").size(), 4u);
  for (const char* c : {"aider", "continue", "gemini", "unknown"}) EXPECT_TRUE(preferredModels(c).empty()) << c;
}

}  // namespace
}  // namespace velnor
