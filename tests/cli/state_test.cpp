/*
 * Checks the connection records kept under the home folder, the tokens and the client table.
 * Record tests make a ScopedHome first, because the paths resolve under the home in force when
 * they are asked for. Saved records are compared both as exact file text and through the reader,
 * so a change to either form shows up by itself. The token and client tests need no home.
 */
#include "cli/state.h"

#include <set>

#include <gtest/gtest.h>

#include "cli/clients.h"
#include "cli/token.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using testing::modeOf;
using testing::readFile;
using testing::ScopedHome;
using testing::writeFile;

TEST(State, PathsUnderHome) {
  ScopedHome home;
  EXPECT_EQ(root(), home.path() + "/.velnor");
  EXPECT_EQ(statePath("codex"), home.path() + "/.velnor/codex/connection.json");
  EXPECT_EQ(desktopStatePath(), home.path() + "/.velnor/desktop/connection.json");
}

TEST(State, RecordRoundTripAndFileForm) {
  ScopedHome home;
  const std::string key = "vn-<key>&\"odd\"";
  ASSERT_TRUE(writeConfig(statePath("claude"), config{key, "claude-sonnet-5-5"}).ok());
  EXPECT_EQ(readFile(statePath("claude")),
            "{\n  \"key\": \"vn-\\u003ckey\\u003e\\u0026\\\"odd\\\"\",\n  \"model\": \"claude-sonnet-5-5\"\n}");
  Result<config> c = readConfig("claude");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->key, key);
  EXPECT_EQ(c->model, "claude-sonnet-5-5");
  EXPECT_EQ(modeOf(home.join(".velnor")), 0700);
  EXPECT_EQ(modeOf(home.join(".velnor/claude")), 0700);
  EXPECT_EQ(modeOf(statePath("claude")), 0600);
}

TEST(State, ReadingRecords) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    bool ok;
    std::string key, model;
  };
  // Member names match in either case and unknown members are ignored; a missing model reads as
  // empty, but text after the object fails the whole read.
  const Case cases[] = {
      {"never saved", nullptr, false, "", ""},
      {"capital member names and extras", R"({"KEY":"k","Model":"m","extra":[1]})", true, "k", "m"},
      {"missing model", R"({"key":"k"})", true, "k", ""},
      {"invalid JSON", "{\"key\":", false, "", ""},
      {"trailing data", R"({"key":"k"} x)", false, "", ""},
      {"wrong type", R"({"key":1})", false, "", ""},
      {"array", "[]", false, "", ""},
  };
  for (const Case& c : cases) {
    ScopedHome home;
    if (c.content) writeFile(statePath("aider"), c.content);
    Result<config> r = readConfig("aider");
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    if (r.ok()) {
      EXPECT_EQ(r->key, c.key) << c.name;
      EXPECT_EQ(r->model, c.model) << c.name;
    }
  }
  ScopedHome home;
  Result<config> missing = readConfig("codex");
  ASSERT_FALSE(missing.ok());
  // The error kind lets a caller tell a record that was never saved from a damaged one.
  EXPECT_TRUE(missing.error().is(errNotExist));
}

TEST(State, DesktopKeyRecordHasEmptyModel) {
  ScopedHome home;
  ASSERT_TRUE(saveDesktopKey("vn-desk").ok());
  EXPECT_EQ(readFile(desktopStatePath()), "{\n  \"key\": \"vn-desk\",\n  \"model\": \"\"\n}");
  Result<std::string> key = readDesktopKey();
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, "vn-desk");
}

TEST(Token, SixtyFourLowerHexAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string t = token();
    ASSERT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    seen.insert(t);
  }
  // The set drops duplicates, so 200 entries mean that no token repeated.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Clients, TableAndPreferredModels) {
  EXPECT_EQ(clientNames().size(), 5u);
  EXPECT_EQ(displayName("gemini"), "Gemini CLI");
  EXPECT_EQ(displayName("claude"), "Claude Code");
  // Names match by exact case, and an unknown one gives no value rather than an empty name.
  EXPECT_FALSE(displayName("Claude").has_value());
  EXPECT_FALSE(displayName("").has_value());
  EXPECT_EQ(preferredModels("claude").front(), "claude-sonnet-5-5");
  EXPECT_EQ(preferredModels("codex").size(), 4u);
  for (const char* c : {"aider", "continue", "gemini", "unknown"}) EXPECT_TRUE(preferredModels(c).empty()) << c;
}

}  // namespace
}  // namespace velnor
