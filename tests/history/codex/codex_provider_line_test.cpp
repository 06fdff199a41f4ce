/*
 * Runs codexProviderLine over a table of single lines and compares its answer with one of three
 * results: session meta, thread settings or neither. Many rows take one accepted pair of members
 * and add or change a single thing around it, so a changed answer points at that thing alone. The
 * rows share no state, and a row can be added or moved without touching the others. nested
 * supplies the values that probe how deep the reader will go.
 */
#include "history/codex/codex_provider_line.h"

#include <string>

#include <gtest/gtest.h>

namespace velnor {
namespace {

// Stands for every line that is neither of the two kinds, whether it is valid JSON with other
// content or text that the reader refuses.
constexpr auto kOther = CodexProviderLine::Other;
constexpr auto kMeta = CodexProviderLine::SessionMeta;
constexpr auto kSettings = CodexProviderLine::ThreadSettings;

// Wraps inner in depth arrays, so nested(2, "1") gives "[[1]]". The count is turned into a string
// length, so depth must not be negative.
std::string nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Every line gets the answer that the lenient reading of the whole line gives:
// the last member of a name wins, null and missing read as empty, a member of
// the wrong type makes the line none of the two, and what the reader refuses is
// none of the two.
TEST(CodexProviderLine, AnswersAsTheLenientReadingOfTheLineSays) {
  // Two members without the braces around them, so that a row can put other members before or
  // after them. With ,"type":null} behind it, the row becomes one object with two type members, of
  // which the later one decides.
  const std::string meta = R"("type":"session_meta","payload":{"model_provider":"openai"})";
  // Rows that come in pairs fence in a limit: 100 nested arrays are still read and 600 are not,
  // 1e5 is read and 1e999, beyond the range of a double, is not. Such a value spoils the line even
  // in a member that has nothing to do with the provider.
  struct Case {
    const char* name;
    // Holds its own length, which the row with a NUL behind the object needs: a plain C string
    // would end before that byte, and the row would test an accepted line instead.
    std::string line;
    CodexProviderLine expected;
  } cases[] = {
      {"session meta as Codex writes it",
       R"({"timestamp":"2025-06-01T09:30:00.000Z","type":"session_meta","payload":{"id":"x","cwd":"/w","originator":"codex_vscode","model_provider":"openai","instructions":"be \"brief\"\n","git":{"dirty":false,"n":[0,-1.25,null,true]}}})"
       "\n",
       kMeta},
      {"thread settings event, CRLF",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model":"gpt-5","model_provider_id":"openai"}}})"
       "\r\n",
       kSettings},
      {"white space everywhere",
       " \t{ \"type\" : \"session_meta\" ,\r\n \"payload\" : { \"model_provider\" : \"openai\" } }\n", kMeta},
      {"names in any case", R"({"TYPE":"session_meta","Payload":{"Model_Provider":"openai"}})", kMeta},
      {"the last type wins", R"({"type":"event_msg",)" + meta + "}", kMeta},
      {"the last type wins, the other way", "{" + meta + R"(,"Type":"event_msg"})", kOther},
      {"a later null type empties it", "{" + meta + R"(,"type":null})", kOther},
      {"a later null payload empties it", "{" + meta + R"(,"payload":null})", kOther},
      {"a later payload replaces the first whole", "{" + meta + R"(,"payload":{"id":"y"}})", kOther},
      {"a wrong-typed payload replaced by an object",
       R"({"type":"session_meta","payload":7,"payload":{"model_provider":"openai"}})", kMeta},
      {"payload of the wrong type", R"({"type":"session_meta","payload":"model_provider"})", kOther},
      {"type of the wrong type", R"({"type":["session_meta"],"payload":{"model_provider":"openai"}})", kOther},
      {"provider of the wrong type", R"({"type":"session_meta","payload":{"model_provider":{"x":"openai"}}})", kOther},
      {"settings of the wrong type, elsewhere",
       R"({"type":"session_meta","payload":{"model_provider":"openai","thread_settings":false}})", kOther},
      {"settings id of the wrong type, elsewhere",
       R"({"type":"session_meta","payload":{"model_provider":"openai","thread_settings":{"model_provider_id":1}}})",
       kOther},
      {"settings replaced whole",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model_provider_id":"openai"},"thread_settings":{}}})",
       kOther},
      {"settings replaced by null",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model_provider_id":"openai"},"thread_settings":null}})",
       kOther},
      {"the names only count at their own level",
       R"({"x":{"type":"session_meta"},"payload":{"model_provider":"openai","payload":{"type":"session_meta"}}})",
       kOther},
      {"a text that is not UTF-8 elsewhere", "{" + meta + ",\"t\":\"\xff\xc3(\"}", kMeta},
      {"DEL in a text", "{" + meta + ",\"t\":\"\x7f\"}", kMeta},
      {"type differs in case", R"({"type":"Session_Meta","payload":{"model_provider":"openai"}})", kOther},
      {"not an object", R"(["type","session_meta"])", kOther},
      {"escaped name", R"({"typ\u0065":"session_meta","payload":{"model_provider":"openai"}})", kMeta},
      {"escaped type text", R"({"type":"session\u005fmeta","payload":{"model_provider":"openai"}})", kMeta},
      {"escaped provider text", R"({"type":"session_meta","payload":{"model_provider":"open\/ai"}})", kOther},
      {"exponents elsewhere", "{" + meta + R"(,"n":[1e5,2E-3]})", kMeta},
      {"a number too large to read", "{" + meta + R"(,"n":1e999})", kOther},
      {"deep nesting elsewhere", "{" + meta + ",\"n\":" + nested(100, "1") + "}", kMeta},
      {"too deep to read", "{" + meta + ",\"n\":" + nested(600, "1") + "}", kOther},
      {"byte order mark", "\xEF\xBB\xBF{" + meta + "}", kOther},
      {"leading zero", "{" + meta + R"(,"n":01})", kOther},
      {"control byte in a text", "{" + meta + ",\"t\":\"a\tb\"}", kOther},
      {"NUL after the object", "{" + meta + "}" + std::string(1, '\0'), kOther},
      {"something after the object", "{" + meta + "} x", kOther},
      {"unclosed", "{" + meta, kOther},
      {"trailing comma", "{" + meta + ",}", kOther},
      {"empty", "", kOther},
  };
  for (const Case& c : cases) {
    // A mismatch is reported with the row's name and the loop goes on, so one run lists all the
    // rows that fail.
    EXPECT_EQ(codexProviderLine(c.line), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velnor
