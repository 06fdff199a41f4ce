/*
 * Draws 200 tokens and checks that each is 64 lowercase hex digits; a repeated one would leave the
 * set smaller than 200.
 */
#include "base/random.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Token, SixtyFourLowerHexAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Result<std::string> made = token();
    ASSERT_TRUE(made.ok());
    const std::string t = *made;
    ASSERT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace velnor
