#include "history/codex/codex_provider_line.h"

#include <string>

#include <gtest/gtest.h>

namespace velnor {
namespace {

constexpr auto kOther = CodexProviderLine::Other;
constexpr auto kMeta = CodexProviderLine::SessionMeta;
constexpr auto kSettings = CodexProviderLine::ThreadSettings;

std::string nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Every line gets the decoding reader's answer, whichever way it is found;
// the one-pass scan must answer the plain lines a rollout is made of, so that
// they never need decoding.
TEST(CodexProviderLine, AnswersAsTheDecodedLineSaysWhicheverWayItIsRead) {
  const std::string meta = R"("type":"session_meta","payload":{"model_provider":"openai"})";
  struct Case {
    const char* name;
    std::string line;
    CodexProviderLine expected;
    bool scanned;  // the one-pass scan must answer
  } cases[] = {
      {"session meta as Codex writes it",
       R"({"timestamp":"2025-06-01T09:30:00.000Z","type":"session_meta","payload":{"id":"x","cwd":"/w","originator":"codex_vscode","model_provider":"openai","instructions":"be \"brief\"\n","git":{"dirty":false,"n":[0,-1.25,null,true]}}})" "\n",
       kMeta, true},
      {"thread settings event, CRLF",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model":"gpt-5","model_provider_id":"openai"}}})" "\r\n",
       kSettings, true},
      {"white space everywhere", " \t{ \"type\" : \"session_meta\" ,\r\n \"payload\" : { \"model_provider\" : \"openai\" } }\n",
       kMeta, true},
      {"names in any case", R"({"TYPE":"session_meta","Payload":{"Model_Provider":"openai"}})", kMeta, true},
      {"the last type wins", R"({"type":"event_msg",)" + meta + "}", kMeta, true},
      {"the last type wins, the other way", "{" + meta + R"(,"Type":"event_msg"})", kOther, true},
      {"a later null type empties it", "{" + meta + R"(,"type":null})", kOther, true},
      {"a later null payload empties it", "{" + meta + R"(,"payload":null})", kOther, true},
      {"a later payload replaces the first whole",
       "{" + meta + R"(,"payload":{"id":"y"}})", kOther, true},
      {"a wrong-typed payload replaced by an object",
       R"({"type":"session_meta","payload":7,"payload":{"model_provider":"openai"}})", kMeta, true},
      {"payload of the wrong type", R"({"type":"session_meta","payload":"model_provider"})", kOther, true},
      {"type of the wrong type", R"({"type":["session_meta"],"payload":{"model_provider":"openai"}})", kOther, true},
      {"provider of the wrong type", R"({"type":"session_meta","payload":{"model_provider":{"x":"openai"}}})", kOther,
       true},
      {"settings of the wrong type, elsewhere",
       R"({"type":"session_meta","payload":{"model_provider":"openai","thread_settings":false}})", kOther, true},
      {"settings id of the wrong type, elsewhere",
       R"({"type":"session_meta","payload":{"model_provider":"openai","thread_settings":{"model_provider_id":1}}})",
       kOther, true},
      {"settings replaced whole",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model_provider_id":"openai"},"thread_settings":{}}})",
       kOther, true},
      {"settings replaced by null",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model_provider_id":"openai"},"thread_settings":null}})",
       kOther, true},
      {"the names only count at their own level",
       R"({"x":{"type":"session_meta"},"payload":{"model_provider":"openai","payload":{"type":"session_meta"}}})",
       kOther, true},
      {"a text that is not UTF-8 elsewhere", "{" + meta + ",\"t\":\"\xff\xc3(\"}", kMeta, true},
      {"DEL in a text", "{" + meta + ",\"t\":\"\x7f\"}", kMeta, true},
      {"type differs in case", R"({"type":"Session_Meta","payload":{"model_provider":"openai"}})", kOther, true},
      {"not an object", R"(["type","session_meta"])", kOther, true},
      {"escaped name", R"({"typ\u0065":"session_meta","payload":{"model_provider":"openai"}})", kMeta, false},
      {"escaped type text", R"({"type":"session\u005fmeta","payload":{"model_provider":"openai"}})", kMeta, false},
      {"escaped provider text", R"({"type":"session_meta","payload":{"model_provider":"open\/ai"}})", kOther, false},
      {"exponents elsewhere", "{" + meta + R"(,"n":[1e5,2E-3]})", kMeta, false},
      {"a number too large to read", "{" + meta + R"(,"n":1e999})", kOther, false},
      {"deep nesting elsewhere", "{" + meta + ",\"n\":" + nested(100, "1") + "}", kMeta, false},
      {"too deep to read", "{" + meta + ",\"n\":" + nested(600, "1") + "}", kOther, false},
      {"byte order mark", "\xEF\xBB\xBF{" + meta + "}", kOther, false},
      {"leading zero", "{" + meta + R"(,"n":01})", kOther, false},
      {"control byte in a text", "{" + meta + ",\"t\":\"a\tb\"}", kOther, false},
      {"NUL after the object", "{" + meta + "}" + std::string(1, '\0'), kOther, false},
      {"something after the object", "{" + meta + "} x", kOther, false},
      {"unclosed", "{" + meta, kOther, false},
      {"trailing comma", "{" + meta + ",}", kOther, false},
      {"empty", "", kOther, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codexProviderLine(c.line), c.expected) << c.name;
    EXPECT_EQ(readCodexProviderLine(c.line), c.expected) << c.name;
    std::optional<CodexProviderLine> scanned = scanCodexProviderLine(c.line);
    if (scanned) {
      EXPECT_EQ(*scanned, c.expected) << c.name;
    }
    if (c.scanned) {
      EXPECT_TRUE(scanned.has_value()) << c.name;
    }
  }
}

}  // namespace
}  // namespace velnor
