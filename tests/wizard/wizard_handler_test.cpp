// The wizard's decisions, request by request, without sockets.

#include "wizard/wizard_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "wizard/fake_services.h"
#include "wizard/wizard_page.h"

namespace velnor {
namespace {

using support::FakeServices;

// Requests are built as plain values, passed to the handler, and the reply is flattened to text so
// that one string comparison covers status, headers and body. A fake set of services stands behind
// the handler and records each call as a line of text, which lets the tests check both what was
// answered and what was done. The rejection and page tests share the fixture's handler, while each
// route case builds its own pair. The last tests leave the handler aside and check marker
// replacement, the page template and the platform word directly.
const std::string kListener = "127.0.0.1:4242";
const std::string kOrigin = "http://127.0.0.1:4242";
// 64 lower-case hex characters. The letters matter: a token of digits alone would not change in
// the upper-case rejection case.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Written out here and compared character for character, so a change to the handler's policy must
// be repeated in this text. The page carries its script and styles inline, hence 'unsafe-inline',
// and connect-src 'self' is what lets that script call the action routes on its own origin.
const std::string kCsp =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "form-action 'none'; frame-ancestors 'none'";

// The whole reply as one text: status, headers in order, blank line, body.
std::string render(const HttpReply& reply) {
  // Headers are printed in the order the reply holds them, so a reordered, doubled or additional
  // header fails the comparison as surely as a wrong value.
  std::string out = std::to_string(reply.status) + "\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\n";
  return out + "\n" + reply.body;
}

// The four fixed headers come first and Content-Type last. An empty contentType means that the
// reply must have no such header at all, not one with an empty value.
std::string expected(unsigned status, std::string_view contentType, std::string_view body) {
  std::string out = std::to_string(status) +
                    "\nCache-Control: no-store\nReferrer-Policy: no-referrer\nX-Content-Type-Options: nosniff\n"
                    "Content-Security-Policy: " +
                    kCsp + "\n";
  if (!contentType.empty()) out += "Content-Type: " + std::string(contentType) + "\n";
  return out + "\n" + std::string(body);
}

// Adds the line feed that ends each plain-text error, so the cases give only the message.
std::string errorText(unsigned status, std::string_view text) {
  return expected(status, "text/plain; charset=utf-8", std::string(text) + "\n");
}

// A request that passes every check on the head. The fields are filled by position (method,
// target, host, host repeated, origin, token), so reordering RequestHead's members would silently
// mix up the strings.
RequestHead action(std::string path) { return RequestHead{"POST", std::move(path), kListener, false, kOrigin, kToken}; }

// Valid for each action route. Used in the rejection cases, it leaves the changed head as the only
// possible reason for a refusal.
const std::string kClaudeBody = R"({"client":"claude","key":"vn-k","model":"m-1"})";

struct RejectCase {
  const char* name;
  RequestHead head;
  std::string body;
  // The full rendered reply, not just the message, so refusals are also held to the fixed headers.
  std::string reply;
};

class WizardHandlerTest : public ::testing::Test {
 protected:
  // Must be declared before handler: members are initialised in declaration order, and handler's
  // initialiser calls fake.services(). GoogleTest builds a new fixture for each test, so the
  // record starts empty.
  FakeServices fake;
  WizardRequestHandler handler = wizardHandler(kListener, "codex", kToken, fake.services());
};

// Besides the single checks, the cases pin their order. A page request with a wrong host gets
// "Invalid host", and an unknown client on an unknown path gets 400 rather than 404, so the body
// is checked before the path is looked up.
TEST_F(WizardHandlerTest, RejectionsGetTheirExactReplyAndCallNothing) {
  std::string tokenOff = kToken;
  // Position 17 holds '1', the second character of the second group of sixteen. The token keeps
  // its length and differs in one place, well away from both ends.
  tokenOff[17] = 'e';
  // Starts from the valid request and applies one change to a copy, so each case differs from an
  // accepted request in a single respect.
  auto with = [](auto change) {
    RequestHead head = action("/models");
    change(head);
    return head;
  };
  std::string padded = R"({"client":"claude","key":")";  // a first value that ends one byte past the limit
  // The opening text is 26 bytes and the closing quote and brace are the 2 subtracted, so 8165
  // letters bring the total to 8193. Cut at 8192 bytes, the object lacks its closing brace and
  // cannot be decoded.
  padded += std::string(8193 - padded.size() - 2, 'k') + R"("})";
  // A longer body would be refused too and the case would still pass, but it would no longer test
  // the exact edge, so a slip in the arithmetic stops the test here.
  ASSERT_EQ(padded.size(), 8193u);

  // The cases follow the handler's checks: host, then method, origin and token, then the body. In
  // the last one 8192 blanks use up the limit before the object begins, which shows that leading
  // white space counts towards it.
  const std::vector<RejectCase> cases = {
      {"other port", with([](auto& h) { h.host = "127.0.0.1:4243"; }), kClaudeBody, errorText(403, "Invalid host")},
      {"localhost page", {"GET", "/", "localhost:4242", false, "", ""}, "", errorText(403, "Invalid host")},
      {"localhost action", with([](auto& h) { h.host = "localhost:4242"; }), kClaudeBody,
       errorText(403, "Invalid host")},
      {"no host", with([](auto& h) { h.host = ""; }), kClaudeBody, errorText(403, "Invalid host")},
      {"host sent twice", with([](auto& h) { h.hostRepeated = true; }), kClaudeBody, errorText(403, "Invalid host")},
      {"host with a trailing dot", {"GET", "/", "127.0.0.1.:4242", false, "", ""}, "", errorText(403, "Invalid host")},
      {"GET of an action", with([](auto& h) { h.method = "GET"; }), "", errorText(403, "Forbidden")},
      {"HEAD of the page", {"HEAD", "/", kListener, false, "", ""}, "", errorText(403, "Forbidden")},
      {"OPTIONS of an action", with([](auto& h) { h.method = "OPTIONS"; }), "", errorText(403, "Forbidden")},
      {"lower-case post", with([](auto& h) { h.method = "post"; }), kClaudeBody, errorText(403, "Forbidden")},
      {"no origin", with([](auto& h) { h.origin = ""; }), kClaudeBody, errorText(403, "Forbidden")},
      {"localhost origin", with([](auto& h) { h.origin = "http://localhost:4242"; }), kClaudeBody,
       errorText(403, "Forbidden")},
      {"origin with a slash", with([](auto& h) { h.origin = kOrigin + "/"; }), kClaudeBody,
       errorText(403, "Forbidden")},
      {"null origin", with([](auto& h) { h.origin = "null"; }), kClaudeBody, errorText(403, "Forbidden")},
      {"no token", with([](auto& h) { h.token = ""; }), kClaudeBody, errorText(403, "Forbidden")},
      {"token one character off", with([&](auto& h) { h.token = tokenOff; }), kClaudeBody, errorText(403, "Forbidden")},
      {"token one character short", with([](auto& h) { h.token = kToken.substr(1); }), kClaudeBody,
       errorText(403, "Forbidden")},
      {"token one character long", with([](auto& h) { h.token = kToken + "0"; }), kClaudeBody,
       errorText(403, "Forbidden")},
      {"token in capitals", with([](auto& h) {
         // The cast to unsigned char is required because toupper is undefined for negative values
         // other than EOF. Digits stay as they are and a to f change, so this case shows that the
         // comparison respects case.
         for (char& c : h.token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       }),
       kClaudeBody, errorText(403, "Forbidden")},
      {"empty body", action("/models"), "", errorText(400, "Неверный запрос")},
      {"not JSON", action("/models"), "client=claude", errorText(400, "Неверный запрос")},
      {"cut-off object", action("/models"), R"({"client":"claude")", errorText(400, "Неверный запрос")},
      {"an array", action("/models"), R"([{"client":"claude"}])", errorText(400, "Неверный запрос")},
      {"a string", action("/models"), R"("claude")", errorText(400, "Неверный запрос")},
      {"null", action("/models"), "null", errorText(400, "Неверный запрос")},
      {"client a number", action("/models"), R"({"client":1})", errorText(400, "Неверный запрос")},
      {"key an object", action("/save"), R"({"client":"claude","key":{}})", errorText(400, "Неверный запрос")},
      {"model true", action("/save"), R"({"client":"claude","model":true})", errorText(400, "Неверный запрос")},
      {"no client", action("/models"), R"({"key":"vn-k"})", errorText(400, "Неверный запрос")},
      {"unknown client", action("/models"), R"({"client":"cursor"})", errorText(400, "Неверный запрос")},
      {"client in capitals", action("/models"), R"({"client":"Claude"})", errorText(400, "Неверный запрос")},
      {"unknown client on an unknown path", action("/nowhere"), R"({"client":"x"})", errorText(400, "Неверный запрос")},
      {"first value needs 8193 bytes", action("/save"), padded, errorText(400, "Неверный запрос")},
      {"white space before a value past the limit", action("/save"), std::string(8192, ' ') + R"({"client":"claude"})",
       errorText(400, "Неверный запрос")},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(handler.handle(c.head, c.body)), c.reply);
  }
  // One check after the loop is enough: the fake is shared by the cases, so a call made by any of
  // them would still be in the record.
  EXPECT_EQ(fake.recorded(), std::vector<std::string>{});
}

TEST_F(WizardHandlerTest, PageNeedsNoTokenAndIsFilledForTheRun) {
  // The second target shows that a query string does not stop the path from matching the page.
  for (std::string target : {"/", "/?from=terminal"}) {
    SCOPED_TRACE(target);
    HttpReply reply = handler.handle({"GET", target, kListener, false, "", ""}, "");
    // The expected body comes from wizardPage itself, so this proves only that the handler serves
    // that text for these two words. The searches below check what the text contains.
    EXPECT_EQ(render(reply), expected(200, "text/html; charset=utf-8", wizardPage("codex", "darwin")));
  }
  // The test build stands in for macOS's open command, so its page offers the
  // desktop applications.
  ASSERT_TRUE(desktopAppsAvailable());
  const std::string& page = handler.page();
  EXPECT_NE(page.find(R"(const initialClient = "codex";)"), std::string::npos);
  EXPECT_NE(page.find(R"(const platform = "darwin";)"), std::string::npos);
  // Together with the next line this catches a marker that was left unfilled or that appears under
  // a name the filling step does not know.
  EXPECT_EQ(page.find("INITIAL_CLIENT"), std::string::npos);
  EXPECT_EQ(page.find("DESKTOP_PLATFORM"), std::string::npos);
  EXPECT_NE(page.find("placeholder=\"" + std::string(keyPrefix()) + "…\""), std::string::npos);
  // The page is served to requests without a token, so including it here would hand it to whoever
  // asks. The page's script has to get it another way.
  EXPECT_EQ(page.find(kToken), std::string::npos);
  EXPECT_EQ(fake.recorded(), std::vector<std::string>{});
}

struct RouteCase {
  const char* name;
  std::string path;
  std::string body;
  // Prepares the fake before the request, usually by setting an error or an output. nullptr makes
  // an empty std::function, which the loop skips, leaving the fake's defaults.
  std::function<void(FakeServices&)> setUp;
  std::string reply;
  // Compared as a whole, so order and number of calls count. An entry such as "connectionModels
  // codex " ends in a blank because the key passed was empty.
  std::vector<std::string> calls;
};

TEST_F(WizardHandlerTest, RoutesCallTheServiceAndAnswerExactly) {
  // This success body has neither a Content-Type header nor a closing line feed, unlike the JSON
  // replies below, which have both.
  const std::string ok = expected(200, "", R"({"ok":true})");
  const std::string listed = expected(
      200, "application/json",
      "[{\"id\":\"m-1\",\"display_name\":\"Model One\"},{\"id\":\"m\\u003c2\\u003e\",\"display_name\":\"\"}]\n");
  // The opening text is 39 bytes and the closing quote and brace add 2, so the key is 8192 - 41 =
  // 8151 letters long. The expected calls repeat the 41, which must change along with this text.
  std::string exact = R"({"client":"aider","model":"m-1","key":")";
  exact += std::string(8192 - exact.size() - 2, 'k') + R"("})";
  ASSERT_EQ(exact.size(), 8192u);

  const std::vector<RouteCase> cases = {
      {"models: the filtered list, escaped, with a newline",
       "/models",
       kClaudeBody,
       nullptr,
       listed,
       {"connectionModels claude vn-k"}},
      {"models with a query string", "/models?x=1", kClaudeBody, nullptr, listed, {"connectionModels claude vn-k"}},
      {"models: the key error",
       "/models",
       R"({"client":"codex"})",
       [](FakeServices& f) { f.modelsError = "вставьте API-ключ Velnor, начинающийся с vn-"; },
       errorText(400, "вставьте API-ключ Velnor, начинающийся с vn-"),
       {"connectionModels codex "}},
      {"models: white space pasted around the key is not part of it",
       "/models",
       R"({"client":"claude","key":" \n\tvn-k \r\n"})",
       nullptr,
       listed,
       {"connectionModels claude vn-k"}},
      {"models: blanks inside a key stay, for the key check to refuse",
       "/models",
       R"({"client":"codex","key":"\u00a0vn-a b\u3000"})",
       [](FakeServices& f) { f.modelsError = "вставьте API-ключ Velnor, начинающийся с vn-"; },
       errorText(400, "вставьте API-ключ Velnor, начинающийся с vn-"),
       {"connectionModels codex vn-a b"}},
      {"save with a key of white space alone uses the stored one",
       "/save",
       R"({"client":"codex","key":" \n ","model":"m-1"})",
       nullptr,
       ok,
       {"connectionModels codex ", "saveConnection codex https://base.test stored-key m-1 2"}},
      {"save: white space pasted around the key is not saved",
       "/save",
       R"({"client":"claude","key":"vn-k\n","model":"m-1"})",
       nullptr,
       ok,
       {"connectionModels claude vn-k", "saveConnection claude https://base.test vn-k m-1 2"}},
      {"save with the key and base found",
       "/save",
       kClaudeBody,
       nullptr,
       ok,
       {"connectionModels claude vn-k", "saveConnection claude https://base.test vn-k m-1 2"}},
      {"save with an empty key uses the stored one",
       "/save",
       R"({"client":"codex","model":"m-1"})",
       nullptr,
       ok,
       {"connectionModels codex ", "saveConnection codex https://base.test stored-key m-1 2"}},
      {"save: catalogue failure saves nothing",
       "/save",
       kClaudeBody,
       [](FakeServices& f) { f.modelsError = "проверка ключа: HTTP 401"; },
       errorText(400, "проверка ключа: HTTP 401"),
       {"connectionModels claude vn-k"}},
      {"save: model refused",
       "/save",
       kClaudeBody,
       [](FakeServices& f) { f.saveError = "выберите доступную модель"; },
       errorText(400, "выберите доступную модель"),
       {"connectionModels claude vn-k", "saveConnection claude https://base.test vn-k m-1 2"}},
      {"gemini passes the body check and reaches save",
       "/save",
       R"({"client":"gemini","key":"vn-k","model":"m-1"})",
       [](FakeServices& f) { f.saveError = "native Gemini API для текущей группы Velnor недоступен"; },
       errorText(400, "native Gemini API для текущей группы Velnor недоступен"),
       {"connectionModels gemini vn-k", "saveConnection gemini https://base.test vn-k m-1 2"}},
      {"a body of exactly 8192 bytes is decoded",
       "/save",
       exact,
       nullptr,
       ok,
       {"connectionModels aider " + std::string(8192 - 41, 'k'),
        "saveConnection aider https://base.test " + std::string(8192 - 41, 'k') + " m-1 2"}},
      {"anything after the first value is ignored",
       "/save",
       kClaudeBody + R"( {"client":"x"} not json)",
       nullptr,
       ok,
       {"connectionModels claude vn-k", "saveConnection claude https://base.test vn-k m-1 2"}},
      {"trailing bytes past the limit are ignored",
       "/save",
       kClaudeBody + std::string(9000, '!'),
       nullptr,
       ok,
       {"connectionModels claude vn-k", "saveConnection claude https://base.test vn-k m-1 2"}},
      {"member names in any case, unknown members ignored",
       "/save",
       R"({"CLIENT":"codex","Key":"vn-q","moDel":"m-1","extra":[1,{"a":null}],"key2":5})",
       nullptr,
       ok,
       {"connectionModels codex vn-q", "saveConnection codex https://base.test vn-q m-1 2"}},
      {"disconnect", "/disconnect", kClaudeBody, nullptr, ok, {"removeConnection claude"}},
      {"disconnect continue", "/disconnect", R"({"client":"continue"})", nullptr, ok, {"removeConnection continue"}},
      {"disconnect continue with an edited profile keeps the connection",
       "/disconnect",
       R"({"client":"continue"})",
       [](FakeServices& f) { f.restoreError = "профиль Continue изменён вручную"; },
       errorText(409, "профиль Continue изменён вручную"),
       {"removeConnection continue"}},
      {"disconnect: record cannot be deleted",
       "/disconnect",
       R"({"client":"aider"})",
       [](FakeServices& f) { f.removeError = "не удалось удалить настройки"; },
       errorText(500, "не удалось удалить настройки"),
       {"removeConnection aider"}},
      {"prepare: one trailing newline removed",
       "/desktop/prepare",
       R"({"client":"claude","key":"ignored"})",
       [](FakeServices& f) { f.desktopOutput = "/home/u/.velnor/claude/Velnor.json\n"; },
       expected(200, "application/json", "{\"profile\":\"/home/u/.velnor/claude/Velnor.json\"}\n"),
       {"runDesktopAction prepare claude 0"}},
      {"prepare: only one newline removed",
       "/desktop/prepare",
       R"({"client":"claude"})",
       [](FakeServices& f) { f.desktopOutput = "a&b\n\n"; },
       expected(200, "application/json", "{\"profile\":\"a\\u0026b\\n\"}\n"),
       {"runDesktopAction prepare claude 0"}},
      {"open prints nothing: empty object",
       "/desktop/open",
       R"({"client":"codex"})",
       nullptr,
       expected(200, "application/json", "{}\n"),
       {"runDesktopAction open codex 0"}},
      {"desktop action error",
       "/desktop/open",
       R"({"client":"aider"})",
       [](FakeServices& f) { f.desktopError = "клиент не поддерживает настольное приложение"; },
       errorText(400, "клиент не поддерживает настольное приложение"),
       {"runDesktopAction open aider 0"}},
      {"POST / is not an action", "/", kClaudeBody, nullptr, errorText(404, "404 page not found"), {}},
      {"unknown action", "/desktop/close", kClaudeBody, nullptr, errorText(404, "404 page not found"), {}},
      {"paths are exact", "/models/", kClaudeBody, nullptr, errorText(404, "404 page not found"), {}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake and handler for each case, because errors set by setUp and recorded calls would
    // otherwise carry over into the next one.
    FakeServices local;
    if (c.setUp) c.setUp(local);
    WizardRequestHandler routes = wizardHandler(kListener, "", kToken, local.services());
    EXPECT_EQ(render(routes.handle(action(c.path), c.body)), c.reply);
    EXPECT_EQ(local.recorded(), c.calls);
  }
}

TEST(FillTemplateTest, ReplacesEveryMarkerInOnePass) {
  struct Case {
    std::string text;
    // These views do not own their text. That works here because each one refers to a string
    // literal, which lives as long as the program.
    std::vector<std::pair<std::string_view, std::string_view>> markers;
    std::string want;
  };
  // For "AB" a single pass writes B for A, then A for the original B, giving "BA"; replacing one
  // marker after the other would go from "BB" to "AA". In "XAX" the inserted text contains the
  // marker itself, so rescanning it would never come to an end. The first case shows that matching
  // respects case and that repeated markers are all filled.
  const std::vector<Case> cases = {
      {"a A b B c A", {{"A", "1"}, {"B", "2"}}, "a 1 b 2 c 1"},
      {"AB", {{"A", "B"}, {"B", "A"}}, "BA"},            // replacement text is not scanned again
      {"XAX", {{"A", "XAX"}}, "XXAXX"},                  // nor does it recurse
      {"INITIAL_CLIENT", {{"INITIAL_CLIENT", ""}}, ""},  // empty client
      {"no markers here", {{"A", "1"}}, "no markers here"},
      {"", {{"A", "1"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fillTemplate(c.text, c.markers), c.want);
  }
}

TEST(WizardPageTest, TemplateHoldsEachPlaceholderOnceInsideAScriptString) {
  // The same two names are searched for in the finished page by the handler test, so renaming a
  // marker in the template means changing both places.
  for (std::string_view marker : {"INITIAL_CLIENT", "DESKTOP_PLATFORM"}) {
    SCOPED_TRACE(marker);
    std::size_t first = wizardPageTemplate.find(marker);
    // Must be an ASSERT: with npos the lines below would search from position 0 and index far
    // outside the template.
    ASSERT_NE(first, std::string_view::npos);
    // Starting one past the first hit finds a second occurrence anywhere later. A marker name used
    // elsewhere in the template, even in a script comment, would be filled in as well.
    EXPECT_EQ(wizardPageTemplate.find(marker, first + 1), std::string_view::npos);
    // Only the opening quote is checked here. The searches for the complete constant confirm that
    // the closing quote and semicolon follow the filled-in value.
    EXPECT_EQ(wizardPageTemplate[first - 1], '"');
  }
  // An empty or refused preselection leaves an empty string constant for the page.
  EXPECT_NE(wizardPage("", "darwin").find(R"(const initialClient = "";)"), std::string::npos);
  // wizardPage inserts the name it is given without judging it, so any decision to refuse a
  // preselection has to be made before this call.
  EXPECT_NE(wizardPage("gemini", "darwin").find(R"(const initialClient = "gemini";)"), std::string::npos);
}

// A build without the desktop applications names its own system, for which the
// page keeps its desktop section hidden; macOS, and builds that stand in for its
// open command, name darwin.
TEST(WizardPageTest, NamesThePlatformTheDesktopSectionDependsOn) {
  struct Case {
    bool desktopApps;
    std::string_view system;
    std::string_view word;
  };
  // The third row is the telling one: when the desktop applications are available, the flag
  // outweighs the system's name and "linux" becomes "darwin". Without them the system's name
  // passes through unchanged.
  const Case cases[] = {
      {false, "linux", "linux"},
      {true, "darwin", "darwin"},
      {true, "linux", "darwin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    // Runs both steps together: pagePlatform chooses the word and wizardPage writes it into the
    // script. A fault in either one shows up in the search for the constant.
    const std::string page = wizardPage("claude", pagePlatform(c.desktopApps, c.system));
    EXPECT_NE(page.find("const platform = \"" + std::string(c.word) + "\";"), std::string::npos);
    EXPECT_EQ(page.find("DESKTOP_PLATFORM"), std::string::npos);
  }
  // The page's own rule, which the word must meet.
  EXPECT_NE(wizardPageTemplate.find(R"(platform === "darwin" || platform === "windows")"), std::string::npos);
}

}  // namespace
}  // namespace velnor
