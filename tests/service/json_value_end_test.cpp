// Where the first JSON value of a stream ends, however the stream is split.
#include "service/json_value_end.h"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

// The number of bytes that must be fed before the end is known, or -1.
long endAfterBytes(std::string_view input) {
  JsonValueEnd scanner;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (scanner.feed(input.substr(i, 1))) return static_cast<long>(i + 1);
  }
  return -1;
}

TEST(JsonValueEnd, FindsTheEndOfTheFirstValue) {
  struct Case {
    std::string input;
    long end;
  } cases[] = {
      {R"({"a":1} {"b":2})", 7},
      {"  [1,[2,{}]],", 12},
      {R"({"s":"}]\"{["}x)", 14},
      {R"("str\"ing" x)", 10},
      {R"("\\"})", 4},
      {"123 ", 4},
      {"-1.5e+3]", 8},
      {"null,", 5},
      {"true", -1},
      {R"({"a":[)", -1},
      {R"({"a":"\"}]})", -1},
      {"", -1},
      {"   ", -1},
      // A byte order mark is no white space: it starts a value that the
      // decoder refuses, so the read stops there.
      {"\xEF\xBB\xBF{\"a\":1} x", 2},
      {"\xEF\xBB\xBF 12 ", 2},
      {" \xEF\xBB\xBF", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(endAfterBytes(c.input), c.end) << c.input;
    JsonValueEnd whole;
    EXPECT_EQ(whole.feed(c.input), c.end != -1) << c.input;
    EXPECT_EQ(whole.ended(), c.end != -1) << c.input;
  }
}

}  // namespace
}  // namespace velnor
