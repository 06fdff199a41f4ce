#include "history/safe_relative.h"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

TEST(SafeRelative, InsideOrNot) {
  const struct {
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
