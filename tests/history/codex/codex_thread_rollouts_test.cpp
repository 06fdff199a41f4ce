/*
 * Runs plainWindowsPath over a table of paths: a leading extended-length prefix goes, in either
 * slash style, and other paths come back unchanged.
 */
#include "history/codex/codex_thread_rollouts.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(PlainWindowsPath, StripsTheExtendedLengthPrefixes) {
  struct Case {
    const char* path;
    // Separators after the prefix keep their direction: //?/UNC/server/share gives two
    // backslashes, then server/share.
    const char* plain;
  } cases[] = {
      {R"(\\?\UNC\server\share\a.jsonl)", R"(\\server\share\a.jsonl)"},
      {"//?/UNC/server/share", R"(\\server/share)"},
      {R"(\\?\C:\Users\me\.codex\x)", R"(C:\Users\me\.codex\x)"},
      {"//?/C:/x", "C:/x"},
      {R"(/?\C:\x)", R"(C:\x)"},
      {R"(\\?\UNC)", "UNC"},
      {"/home/me/.codex/sessions/a.jsonl", "/home/me/.codex/sessions/a.jsonl"},
      {R"(\\server\share)", R"(\\server\share)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plainWindowsPath(c.path), c.plain) << c.path;
}

}  // namespace
}  // namespace velnor
