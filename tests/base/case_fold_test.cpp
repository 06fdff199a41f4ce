#include "base/case_fold.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(EqualFoldingCase, ComparesCharactersWithoutRegardToCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"sessions/Elan", "SESSIONS/elan", true},
      {"\xc3\x89LAN", "\xc3\xa9lan", true},            // É and é
      {"\xce\xa3\xce\xa3", "\xcf\x83\xcf\x82", true},  // Σ meets both σ and the final ς
      {"elan", "\xc3\xa9lan", false},
      {"abc", "abcd", false},
      {"a\xff", "A\xff", true},  // a byte that is no UTF-8 equal as it is
      {"a\xff", "a\xfe", false},
      {"\xc3", "\xc3\xa9", false},  // a cut sequence is no character
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(equalFoldingCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace velnor
