#include "base/path.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Path, CleanAndJoin) {
  const std::pair<std::string_view, std::string_view> cleanCases[] = {
      {"", "."},          {"/", "/"},         {"a//b", "a/b"},     {"/a/./b/", "/a/b"},
      {"/a/../b", "/b"},  {"/../a", "/a"},    {"a/../..", ".."},   {"./", "."},
      {"/home/u/.velnor/../x", "/home/u/x"},
  };
  for (const auto& [in, out] : cleanCases) EXPECT_EQ(cleanPath(in), out) << in;

  EXPECT_EQ(joinPath({"/home/u", ".velnor", "claude", "connection.json"}),
            "/home/u/.velnor/claude/connection.json");
  EXPECT_EQ(joinPath({"/home/u/", "", "/.velnor/"}), "/home/u/.velnor");
  EXPECT_EQ(joinPath({"", ""}), "");
}

TEST(Path, DirAndBaseNames) {
  EXPECT_EQ(dirName("/a/b/c.json"), "/a/b");
  EXPECT_EQ(dirName("c.json"), ".");
  EXPECT_EQ(dirName("/c"), "/");
  EXPECT_EQ(baseName("/a/b/c.json"), "c.json");
  EXPECT_EQ(baseName("/a/b/"), "b");
  EXPECT_EQ(baseName("x"), "x");
}

}  // namespace
}  // namespace velnor
