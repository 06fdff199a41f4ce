/*
 * Checks the path helpers as pure text functions: nothing here touches the disk, so each expected
 * value follows from the input string alone. Tables pair inputs with exact results for cleaning,
 * relative paths and the inside-or-not check, while joining and splitting are pinned by single
 * calls.
 */
#include "base/path.h"

#include <string>

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Path, CleanAndJoin) {
  const std::pair<std::string_view, std::string_view> cleanCases[] = {
      {"", "."},           {"/", "/"},        {"a//b", "a/b"},
      {"/a/./b/", "/a/b"}, {"/a/../b", "/b"}, {"/../a", "/a"},
      {"a/../..", ".."},   {"./", "."},       {"/home/u/.velnor/../x", "/home/u/x"},
  };
  for (const auto& [in, out] : cleanCases) EXPECT_EQ(cleanPath(in), out) << in;

  EXPECT_EQ(joinPath({"/home/u", ".velnor", "claude", "connection.json"}), "/home/u/.velnor/claude/connection.json");
  // Joining also cleans: the empty part adds no slash, and the doubled and trailing slashes go.
  EXPECT_EQ(joinPath({"/home/u/", "", "/.velnor/"}), "/home/u/.velnor");
  // Nothing to join gives "", unlike cleanPath, which turns "" into ".".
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

namespace velnor {
namespace {

TEST(Path, Relative) {
  const struct {
    std::string_view base, target;
    // Empty when the text alone can't give an answer: one path is absolute and the other is not,
    // or the base climbs above its start with "..".
    std::optional<std::string> relative;
  } cases[] = {
      {"/a/b", "/a/b/c/d.jsonl", "c/d.jsonl"},
      {"/a/b", "/a/b", "."},
      {"/a/b/", "/a//b/./c", "c"},
      {"/a/b", "/a/c", "../c"},
      {"/a/b", "/x", "../../x"},
      {"/", "/a", "a"},
      {"/a/b", "/a/b/../../etc", "../../etc"},
      {"a", "a/b", "b"},
      {"..", "a", std::nullopt},
      {"/a", "b", std::nullopt},
      {"a", "/b", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relativePath(c.base, c.target), c.relative) << c.base << " -> " << c.target;
  }
}

TEST(SafeRelative, InsideOrNot) {
  const struct {
    // A std::string with length 3 keeps the NUL; a plain literal would end at "a", which counts as
    // safe.
    std::string path;
    bool safe;
  } cases[] = {
      {"", false},
      {".", false},
      {"..", false},
      {"../a", false},
      {"/a", false},
      {"/", false},
      {std::string("a\0b", 3), false},
      {"a", true},
      {"a/b/c.jsonl", true},
      {"..a", true},
      {"...", true},
      {"..a/b", true},
      {".hidden", true},
      {"a/..b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(safeRelative(c.path), c.safe) << c.path;
}

}  // namespace
}  // namespace velnor
