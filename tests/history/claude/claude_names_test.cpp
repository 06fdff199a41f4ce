/*
 * Pins the naming rules for Claude's files with tables of inputs and expected results: which texts
 * are UUIDs, which file names are session records, and how a working directory turns into a
 * project directory name.
 */
#include "history/claude/claude_names.h"

#include <gtest/gtest.h>

#include <string>

#include "history/claude/claude_transcripts.h"

namespace velnor {
namespace {

TEST(ClaudeNames, UUIDAndRecordNamePatterns) {
  const struct {
    std::string text;
    bool uuid;
  } uuids[] = {
      {"0a1b2c3d-0000-4000-8000-00000000000a", true},  {"0A1B2C3D-ABCD-4000-8000-00000000000F", true},
      {"0a1b2c3d-0000-4000-8000-00000000000", false},  {"0a1b2c3d-0000-4000-8000-00000000000ab", false},
      {"0a1b2c3d00000-4000-8000-00000000000a", false}, {"0a1b2c3d-0000-4000-8000-00000000000g", false},
      {" 0a1b2c3d-0000-4000-8000-00000000000", false}, {"", false},
  };
  for (const auto& c : uuids) EXPECT_EQ(isUUID(c.text), c.uuid) << c.text;

  // Looser than the UUID rule: between "local_" and ".json" come exactly 36 characters, each a hex
  // digit or a hyphen in any position, so 36 hyphens pass.
  const struct {
    std::string name;
    bool record;
  } names[] = {
      {"local_0a1b2c3d-0000-4000-8000-00000000000a.json", true},
      {"local_------------------------------------.json", true},
      {"local_0A1B2C3D00000400080000000000000000aB.json", true},
      {"local_0a1b2c3d-0000-4000-8000-00000000000.json", false},
      {"local_0a1b2c3d-0000-4000-8000-00000000000a.jsonl", false},
      {"Local_0a1b2c3d-0000-4000-8000-00000000000a.json", false},
      {"0a1b2c3d-0000-4000-8000-00000000000a.json", false},
      {"local_0a1b2c3d-0000-4000-8000-00000000000x.json", false},
  };
  for (const auto& c : names) EXPECT_EQ(isClaudeRecordName(c.name), c.record) << c.name;
}

TEST(ClaudeNames, ProjectDirectoryOfAWorkingDirectory) {
  // ASCII letters and digits stay, and other characters become one hyphen per code point, not per
  // byte: the two bytes of \xc3\xa9 give one. Bytes that are not valid UTF-8 count singly, so
  // \xff\xfe gives two.
  const std::pair<std::string, std::string> cases[] = {
      {"/Users/ann/my.project", "-Users-ann-my-project"},
      {"/Users/ann/caf\xc3\xa9", "-Users-ann-caf-"},
      {"/tmp/\xe2\x82\xac\xf0\x9f\x98\x80x", "-tmp---x"},
      {"/bad/\xff\xfe", "-bad---"},
      {"/cut/\xc3", "-cut--"},
      {"AZaz09_ -", "AZaz09---"},
      {"", ""},
  };
  for (const auto& [cwd, dir] : cases) EXPECT_EQ(claudeProjectDir(cwd), dir) << cwd;
}

}  // namespace
}  // namespace velnor
