/*
 * Checks the state directory under $HOME and the JSON connection records kept in it. Most tests
 * create a ScopedHome first, and currentState() then yields paths below that temporary home; one
 * test changes HOME by hand instead. Saved records are compared with the exact bytes on disk, and
 * also read back, so a change of formatting fails even when the round trip still works.
 */
#include "store/connection_record.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace velnor {
namespace {

using support::currentState;

using support::modeOf;
using support::readFile;
using support::ScopedHome;
using support::writeFile;

TEST(State, PathsUnderHome) {
  ScopedHome home;
  EXPECT_EQ(currentState().root(), home.path() + "/.velnor");
  EXPECT_EQ(currentState().connectionRecord("codex"), home.path() + "/.velnor/codex/connection.json");
  EXPECT_EQ(currentState().desktopKeyRecord(), home.path() + "/.velnor/desktop/connection.json");
}

TEST(State, AnUnsetOrEmptyHomeIsAnErrorNotAnExit) {
  const char* saved = std::getenv("HOME");
  // A copy is kept because the pointer from getenv may no longer be valid once setenv or unsetenv
  // has run.
  const std::string previous = saved ? saved : "";
  for (bool unset : {true, false}) {
    if (unset) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", "", 1);
    }
    Result<StateDir> state = StateDir::fromEnvironment();
    ASSERT_FALSE(state.ok());
    EXPECT_TRUE(state.error().is(errHomeUnset));
    EXPECT_EQ(state.error().text(), "$HOME не задан");
  }
  if (saved) ::setenv("HOME", previous.c_str(), 1);
}

TEST(State, RecordRoundTripAndFileForm) {
  ScopedHome home;
  const std::string key = "vn-<key>&\"odd\"";
  ASSERT_TRUE(
      writeConnectionRecord(currentState().connectionRecord("claude"), ConnectionRecord{key, "claude-sonnet-5-5"})
          .ok());
  EXPECT_EQ(readFile(currentState().connectionRecord("claude")),
            "{\n  \"key\": \"vn-\\u003ckey\\u003e\\u0026\\\"odd\\\"\",\n  \"model\": \"claude-sonnet-5-5\"\n}");
  Result<ConnectionRecord> c = readConnectionRecord(currentState(), "claude");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->key, key);
  EXPECT_EQ(c->model, "claude-sonnet-5-5");
  EXPECT_EQ(modeOf(home.join(".velnor")), 0700);
  EXPECT_EQ(modeOf(home.join(".velnor/claude")), 0700);
  EXPECT_EQ(modeOf(currentState().connectionRecord("claude")), 0600);
}

TEST(State, ReadingRecords) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    bool ok;
    std::string key, model;
  };
  // Member names match in any letter case, unknown members are ignored, and an absent model reads
  // as an empty string. Data after the closing brace fails the whole read.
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
    // A new home for each case keeps the record of one case from being read by the next.
    ScopedHome home;
    if (c.content) writeFile(currentState().connectionRecord("aider"), c.content);
    Result<ConnectionRecord> r = readConnectionRecord(currentState(), "aider");
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    if (r.ok()) {
      EXPECT_EQ(r->key, c.key) << c.name;
      EXPECT_EQ(r->model, c.model) << c.name;
    }
  }
  ScopedHome home;
  Result<ConnectionRecord> missing = readConnectionRecord(currentState(), "codex");
  ASSERT_FALSE(missing.ok());
  // The caller can tell a record that was never saved from a damaged one by this cause.
  EXPECT_TRUE(missing.error().is(errNotExist));
}

TEST(State, DesktopKeyRecordHasEmptyModel) {
  ScopedHome home;
  ASSERT_TRUE(saveDesktopKey(currentState(), "vn-desk").ok());
  EXPECT_EQ(readFile(currentState().desktopKeyRecord()), "{\n  \"key\": \"vn-desk\",\n  \"model\": \"\"\n}");
  Result<std::string> key = readDesktopKey(currentState());
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, "vn-desk");
}

}  // namespace
}  // namespace velnor
