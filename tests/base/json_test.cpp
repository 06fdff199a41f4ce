/*
 * Pins down how JSON is read and written. Reading takes either the first value or the whole input,
 * and delivers a tree or a stream of events; several tables run the same text through both modes.
 * Further tests cover member names in any letter case and the repair of broken text. The writing
 * tests fix escapes, layout and member order, and end with a round trip through both sides.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velnor::json {
namespace {

struct ReadCase {
  const char* name;
  std::string_view input;
  bool firstOk;  // parseFirst succeeds
  bool exactOk;  // parseExact succeeds
};

TEST(JsonParse, FirstValueAndExactModes) {
  // The modes differ in what may follow the first complete value: {"a":1} trailing passes
  // parseFirst and fails parseExact, while white space around a value passes both. The mark before
  // the number is a separate literal because \xBF1 would be read as one hex escape.
  const ReadCase cases[] = {
      {"plain object", R"({"a":1})", true, true},
      {"white space around", " \n\t{\"a\":1} \r\n", true, true},
      {"trailing garbage", R"({"a":1} trailing)", true, false},
      {"second value", R"({"a":1}{"b":2})", true, false},
      {"trailing after number", "12 x", true, false},
      {"empty", "", false, false},
      {"only white space", "   ", false, false},
      {"unterminated object", R"({"a":1)", false, false},
      {"unterminated string", R"({"a":"x)", false, false},
      {"bare word", "hello", false, false},
      {"array", "[1,2]", true, true},
      {"null", "null", true, true},
      // A UTF-8 byte order mark is not white space, wherever it stands.
      {"byte order mark before the value", "\xEF\xBB\xBF{\"a\":1}", false, false},
      {"byte order mark before white space", "\xEF\xBB\xBF {}", false, false},
      {"byte order mark after white space", " \xEF\xBB\xBF{}", false, false},
      {"byte order mark before a number",
       "\xEF\xBB\xBF"
       "1",
       false, false},
      {"byte order mark alone", "\xEF\xBB\xBF", false, false},
      {"byte order mark after the value", "{}\xEF\xBB\xBF", true, false},
      {"byte order mark inside a text", "\"\xEF\xBB\xBF\"", true, true},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(parseFirst(c.input).ok(), c.firstOk) << c.name;
    EXPECT_EQ(parseExact(c.input).ok(), c.exactOk) << c.name;
  }
}

TEST(JsonParse, NulIsAnErrorExceptAfterTheFirstValue) {
  using namespace std::string_literals;
  const std::string record = R"({"key":"vn-a","model":"gpt-5"})";
  struct NulCase {
    const char* name;
    std::string input;
    bool firstOk;
    bool exactOk;
  };
  // The s suffix keeps the NUL inside the std::string; built from a plain literal, the text would
  // end there. In "\0 1" the space also ends the octal escape, since \01 would be a single byte of
  // value 1.
  const NulCase cases[] = {
      {"the smallest case: 1 and NUL", "1\0"s, true, false},
      {"a record, NUL and garbage", record + "\0garbage"s, true, false},
      {"a record padded with NULs", record + std::string(4096, '\0'), true, false},
      {"NUL before the value", "\0 1"s, false, false},
      {"NUL alone", "\0"s, false, false},
      {"NUL after white space only", " \0"s, false, false},
      {"NUL inside an array", "[1,\0 2]"s, false, false},
      {"NUL inside a literal", "tr\0ue"s, false, false},
      {"NUL between a name and its colon", "{\"a\"\0:1}"s, false, false},
      {"raw NUL inside a string", "\"a\0b\""s, false, false},
      {"escaped NUL inside a string", R"("a\u0000b")", true, true},
  };
  for (const NulCase& c : cases) {
    EXPECT_EQ(parseFirst(c.input).ok(), c.firstOk) << c.name;
    EXPECT_EQ(parseExact(c.input).ok(), c.exactOk) << c.name;
  }
  // The value before the NUL must come through whole: encoded again, it equals the record, with
  // nothing of the garbage in it.
  Result<Value> first = parseFirst(record + "\0garbage"s);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(encode(*first, Style::Compact), record);
}

// Records the events of a streaming read; stops the read at `stopAt` events.
class EventLog : public Handler {
 public:
  // stopAt has to be at least 1: from 0 the count would wrap round to SIZE_MAX at the first event
  // and the read would go on.
  explicit EventLog(std::size_t stopAt = SIZE_MAX) : stopAt_(stopAt) {}
  bool null() override { return log("null"); }
  bool boolean(bool b) override { return log(b ? "true" : "false"); }
  bool number(std::string text) override { return log("n:" + text); }
  bool string(std::string text) override { return log("s:" + text); }
  bool beginObject() override { return log("{"); }
  bool key(std::string name) override { return log("k:" + name); }
  bool endObject() override { return log("}"); }
  bool beginArray() override { return log("["); }
  bool endArray() override { return log("]"); }
  std::string events;

 private:
  // The event is recorded before the count drops, so the one that stops the read still appears:
  // from 3 the count goes to 2, 1, 0, and the third call returns false.
  bool log(const std::string& event) {
    events += event + " ";
    return --stopAt_ > 0;
  }
  std::size_t stopAt_;
};

TEST(JsonScan, HandsOverEachValueInDocumentOrder) {
  EventLog all;
  ASSERT_TRUE(scanFirst(R"({"a":[1,-2,3.50,true,null],"B":{"c":"x\ud800"}} trailing)", all).ok());
  EXPECT_EQ(all.events, "{ k:a [ n:1 n:-2 n:3.50 true null ] k:B { k:c s:x\xEF\xBF\xBD } } ");

  EventLog stopped(3);
  // A handler that returns false makes the scan fail even on valid JSON, and nothing after the
  // third event, the opening bracket, is handed over.
  EXPECT_FALSE(scanExact(R"({"a":[1,2]})", stopped).ok());
  EXPECT_EQ(stopped.events, "{ k:a [ ");

  EventLog trailing;
  EXPECT_FALSE(scanExact("[1] 2", trailing).ok());

  // A leading byte order mark stops the streaming reads before any value.
  for (auto* read : {&scanFirst, &scanExact}) {
    EventLog marked;
    EXPECT_FALSE(read("\xEF\xBB\xBF{\"a\":1}", marked).ok());
    EXPECT_EQ(marked.events, "");
  }
}

TEST(JsonParse, DeepNestingIsRefusedNotCrashing) {
  std::string deep(100000, '[');
  // A hundred thousand open brackets must come back as an error without exhausting the stack; a
  // hundred closed levels must still parse.
  EXPECT_FALSE(parseFirst(deep).ok());
  std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(parseExact(fine).ok());
}

TEST(JsonParse, ObjectsKeepOrderAndDuplicates) {
  Result<Value> v = parseExact(R"({"b":1,"a":[true,null,"x"],"b":2.50})");
  ASSERT_TRUE(v.ok());
  // Both members named "b" stay in their places, so the count is three, not two. The number's text
  // keeps its trailing zero.
  ASSERT_EQ(v->members().size(), 3u);
  EXPECT_EQ(v->members()[0].first, "b");
  EXPECT_EQ(v->members()[1].first, "a");
  EXPECT_EQ(v->members()[1].second.items().size(), 3u);
  EXPECT_EQ(v->members()[2].second.text(), "2.50");
}

struct MemberCase {
  const char* name;
  std::string_view input;
  bool ok;
  std::string key;  // value read for member "key"
};

TEST(JsonLenient, MemberNamesIgnoreCaseAndTypesAreChecked) {
  // In {"key":"a","Key":"b"} both names match and the later value, b, is read. A missing member
  // and null leave the text empty without an error, while a number, object or boolean fails.
  const MemberCase cases[] = {
      {"exact name", R"({"key":"k1"})", true, "k1"},
      {"capitals", R"({"KEY":"k1"})", true, "k1"},
      {"mixed case", R"({"kEy":"k1"})", true, "k1"},
      {"last matching member wins", R"({"key":"a","Key":"b"})", true, "b"},
      {"unknown members ignored", R"({"other":5,"key":"k1","x":{"y":[]}})", true, "k1"},
      {"missing member reads empty", R"({"model":"m"})", true, ""},
      {"null reads empty", R"({"key":null})", true, ""},
      {"number is an error", R"({"key":5})", false, ""},
      {"object is an error", R"({"key":{}})", false, ""},
      {"boolean is an error", R"({"key":true})", false, ""},
      {"escaped text decoded", R"({"key":"a\u003cb\n\"c"})", true, "a<b\n\"c"},
      {"similar longer name is not a match", R"({"keys":"x"})", true, ""},
  };
  for (const MemberCase& c : cases) {
    Result<Value> v = parseExact(c.input);
    ASSERT_TRUE(v.ok()) << c.name;
    std::string key;
    Status s = readString(*v, "key", key);
    EXPECT_EQ(s.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(key, c.key) << c.name;
    }
  }
}

TEST(JsonLenient, BrokenTextReadsAsReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string_view input;  // the text of member "key"
    std::string want;
  };
  const Case cases[] = {
      {"lone high half at the end", R"("x\ud83d")", "x" + fffd},
      {"lone low half", R"("\uDC00y")", fffd + "y"},
      {"high half before a plain escape", R"("\ud83d\u0041")", fffd + "A"},
      {"high half before another high half", R"("\ud83d\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
      {"pair kept", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"escaped backslash is no escape", R"("\\ud800")", "\\ud800"},
      {"invalid byte",
       "\"a\xFF"
       "b\"",
       "a" + fffd + "b"},
      {"cut sequence", "\"\xD0\"", fffd},
      {"encoded surrogate", "\"\xED\xA0\x80\"", fffd + fffd + fffd},
      {"valid Cyrillic untouched", "\"\xD0\xBA\"", "\xD0\xBA"},
  };
  for (const Case& c : cases) {
    const std::string doc = "{\"key\":" + std::string(c.input) + "}";
    for (bool exact : {true, false}) {
      Result<Value> v = exact ? parseExact(doc) : parseFirst(doc);
      ASSERT_TRUE(v.ok()) << c.name << ": " << v.error().text();
      std::string key;
      ASSERT_TRUE(readString(*v, "key", key).ok()) << c.name;
      EXPECT_EQ(key, c.want) << c.name;
    }
  }
  // Outside a text the same bytes are still a syntax error.
  EXPECT_FALSE(parseExact("{\"key\":1}\xFF").ok());
  EXPECT_FALSE(parseExact("\\ud800").ok());
}

TEST(JsonLenient, RequireObject) {
  EXPECT_TRUE(requireObject(*parseExact("{}")).ok());
  // null is accepted where an object is required; arrays and texts are not.
  EXPECT_TRUE(requireObject(*parseExact("null")).ok());
  EXPECT_FALSE(requireObject(*parseExact("[]")).ok());
  EXPECT_FALSE(requireObject(*parseExact("\"x\"")).ok());
}

struct QuoteCase {
  std::string_view input;
  std::string_view quoted;
};

TEST(JsonWrite, Escaping) {
  const QuoteCase cases[] = {
      {"plain", R"("plain")"},
      {"<script>&", R"("\u003cscript\u003e\u0026")"},
      {"quote\" back\\", R"("quote\" back\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string_view("nul\0x", 5), R"("nul\u0000x")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
      {"кириллица · ok", "\"кириллица · ok\""},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      {"cut \xd0", R"("cut \ufffd")"},
      {"\x7f", "\"\x7f\""},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(quote(c.input), c.quoted) << c.input;
}

TEST(JsonWrite, IndentedAndCompactForms) {
  Value record = Value::object({{"key", Value::string("k<1>")}, {"model", Value::string("")}});
  EXPECT_EQ(encode(record, Style::Indented), "{\n  \"key\": \"k\\u003c1\\u003e\",\n  \"model\": \"\"\n}");
  EXPECT_EQ(encode(record, Style::Compact), R"({"key":"k\u003c1\u003e","model":""})");

  // An empty object or array stays on one line even in the indented form.
  Value nested = Value::object();
  nested.add("list", Value::array({Value::number(1), Value::boolean(false), Value::null()}));
  nested.add("empty", Value::object());
  nested.add("none", Value::array());
  EXPECT_EQ(encode(nested, Style::Indented),
            "{\n  \"list\": [\n    1,\n    false,\n    null\n  ],\n  \"empty\": {},\n  \"none\": []\n}");

  // Sorting goes by byte value, so B (0x42) comes before a (0x61) and b (0x62).
  Value sorted = Value::sortedObject({{"b", "2"}, {"a", "1"}, {"B", "0"}});
  EXPECT_EQ(encode(sorted, Style::Compact), R"({"B":"0","a":"1","b":"2"})");
}

TEST(JsonWrite, RoundTripKeepsText) {
  // Mixes characters that are escaped on writing with a Cyrillic letter that is not; reading has
  // to undo each escape to give the same text back.
  const std::string tricky = "k-<&>\"\\\n\u2028 \xd1\x8f";
  Result<Value> back = parseExact(encode(Value::object({{"key", Value::string(tricky)}}), Style::Indented));
  ASSERT_TRUE(back.ok());
  std::string key;
  ASSERT_TRUE(readString(*back, "key", key).ok());
  EXPECT_EQ(key, tricky);
}

}  // namespace
}  // namespace velnor::json
