#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

TEST(TrimSpace, RemovesWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text, trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  gpt-6 sol \n", "gpt-6 sol"},
      {"\u00a0claude\u3000", "claude"},
      {"\u2003\u2028x\u205f\u0085", "x"},
      {"x\u200b", "x\u200b"},          // a zero-width space is not white space
      {"\xff x \xa0", "\xff x \xa0"},  // bytes that are not UTF-8 stay
      {"модель ", "модель"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimSpace(c.text), c.trimmed) << c.text;
}

TEST(ValidUtf8, AcceptsOnlyWholeSequences) {
  EXPECT_TRUE(validUtf8(""));
  EXPECT_TRUE(validUtf8("plain /path ✓ модель"));
  EXPECT_FALSE(validUtf8("\xff"));
  EXPECT_FALSE(validUtf8("\xc3"));          // cut short
  EXPECT_FALSE(validUtf8("\xed\xa0\x80"));  // a surrogate half
  EXPECT_FALSE(validUtf8("\xc0\xaf"));      // overlong
}

}  // namespace
}  // namespace velnor
