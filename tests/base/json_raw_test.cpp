// Where the first JSON value of a stream ends, however the stream is split.
#include "base/json_raw.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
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

// Each member's value as written, its white space between tokens dropped and
// the white space inside strings kept; of duplicate names the last.
TEST(RawMembers, KeepsEachValueAsWritten) {
  struct Case {
    std::string text;
    std::optional<std::map<std::string, std::string>> members;  // none: refused
  } cases[] = {
      {R"({ "b" : [1, {"x": "a, }b"}] , "a":"s \" t",
           "n": -1.5e3 })",
       std::map<std::string, std::string>{{"a", R"("s \" t")"}, {"b", R"([1,{"x":"a, }b"}])"}, {"n", "-1.5e3"}}},
      {R"({"k":1,"\u006b":2})", std::map<std::string, std::string>{{"k", "2"}}},
      {"null", std::map<std::string, std::string>{}},
      {"{}", std::map<std::string, std::string>{}},
      {"[1]", std::nullopt},
      {"\"text\"", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::map<std::string, std::string>> members = json::rawMembers(c.text);
    ASSERT_EQ(members.ok(), c.members.has_value()) << c.text;
    if (members.ok()) {
      EXPECT_EQ(*members, *c.members) << c.text;
    }
  }
}

}  // namespace
}  // namespace velnor
