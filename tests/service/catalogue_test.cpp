// The key check, the base address choice and the catalogue request, over real
// TLS against the service stand-in on the test build's candidate addresses.
#include "service/catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/settings.h"
#include "service/http_client.h"
#include "support/private_network.h"
#include "support/table_client.h"
#include "support/standin_server.h"
#include "support/temp_home.h"

// Stand-in options are written with designated initializers that name only
// what a case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velnor {
namespace {

using std::chrono::milliseconds;
using support::kCandidatePorts;
using support::StandinMode;
using support::StandinOptions;
using support::StandinServer;
using support::StandinTail;

constexpr std::string_view kKey = "vn-test-key-0123456789";
// 4194304 bytes. The size cases below build bodies that end exactly on this limit or one byte past
// it, so it has to match the limit the client applies.
constexpr std::size_t kReplyLimit = 4 * 1024 * 1024;
const std::string kUnreachable = "не удалось связаться с Velnor; проверьте интернет";
const std::string kBadReply = "неверный ответ каталога";
const std::string kNoModels = "этому ключу не доступно ни одной модели";

// Short limits for the cases that wait for a time-out.
const RequestLimits kShort{milliseconds(1500), milliseconds(2500)};

// Writes each model as "[id|display name]" in list order, so one string comparison checks
// filtering, sorting and names together.
std::string describe(const std::vector<Model>& models) {
  std::string out;
  for (const Model& m : models) out += "[" + m.id + "|" + m.display_name + "]";
  return out;
}

std::string describe(const Result<std::vector<Model>>& r) {
  return r.ok() ? describe(r.value()) : "error: " + r.error().text();
}

// Runs the stand-ins of one case on the candidate ports; a missing entry is a
// port that refuses connections.
class CatalogueTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running. TearDown still runs after a skip, and then
  // finds saved_ empty because the skips come before the proxy variables are touched.
  void SetUp() override {
    if (baseCandidates()[0] != "https://127.0.0.1:47611") {
      GTEST_SKIP() << "needs the test build's candidate addresses (-DVELNOR_TEST_SERVICE=ON)";
    }
    if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
    // A proxy from the environment would carry the loopback requests elsewhere.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      // The value is copied before unsetenv, which may invalidate the pointer that getenv
      // returned. Variables that were not set are not recorded, so TearDown leaves them unset.
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
  }
  // Puts the proxy variables back because the environment belongs to the whole process, and later
  // tests in the same binary would otherwise run without them.
  void TearDown() override {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  StandinServer& serve(int index, StandinOptions options = {}) {
    auto started = StandinServer::start(kCandidatePorts[index], std::move(options));
    EXPECT_TRUE(started.ok()) << started.error().text();
    servers_[index] = std::move(started.value());
    return *servers_[index];
  }

  static std::span<const std::string_view> candidates() { return baseCandidates(); }

  std::array<std::unique_ptr<StandinServer>, 3> servers_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The length limit counts bytes, prefix included: 3 + 4092 = 4095 passes and 3 + 4093 = 4096 does
// not. The bare prefix and non-ASCII characters pass, while a blank, tab, CR or LF is refused at
// the start, in the middle or at the end.
TEST(KeyValid, AcceptsOnlyPrefixedKeysWithoutBlanksBelow4096Bytes) {
  ASSERT_EQ(keyPrefix(), "vn-") << "the cases below are written for the default key prefix";
  struct Case {
    std::string key;
    bool valid;
  } cases[] = {
      {"vn-", true},
      {"vn-abc123", true},
      {"vn-ключ", true},
      {"vn-" + std::string(4092, 'x'), true},   // 4095 bytes
      {"vn-" + std::string(4093, 'x'), false},  // 4096 bytes
      {"", false},
      {"vn", false},
      {"VN-abc", false},
      {"xx-abc", false},
      {" vn-abc", false},
      {"vn-abc ", false},
      {"vn-abc\n", false},
      {"vn-\t", false},
      {"vn-a\rb", false},
      {"vn-a b", false},
  };
  // Only the size and the first 20 bytes are printed, so that a failing 4 KB key does not flood
  // the log.
  for (const Case& c : cases) {
    EXPECT_EQ(keyValid(c.key), c.valid) << "key of " << c.key.size() << " bytes: " << c.key.substr(0, 20);
  }
  EXPECT_EQ(keyPrefixMessage(), "вставьте API-ключ Velnor, начинающийся с vn-");
}

// The filter looks at the id, not at the display name: "gpt-6-sol" is dropped for Claude although
// its display name says Claude. Letter case does not matter, so "Claude-Opus" stays while
// "claude-IMAGE-gen" and "WHISPER-claude" go as non-chat models, even though both contain
// "claude".
TEST(ClientModels, DropsNonChatModelsAndNonClaudeModelsForClaude) {
  std::vector<Model> all = {{"Claude-Opus", "Opus"},  {"gpt-6-sol", "Claude look-alike"},
                            {"text-embedding-x", ""}, {"dall-image", ""},
                            {"gpt-tts", ""},          {"whisper-1", ""},
                            {"claude-IMAGE-gen", ""}, {"WHISPER-claude", ""}};
  EXPECT_EQ(describe(clientModels(support::tableClient("claude"), all)), "[Claude-Opus|Opus]");
  for (const char* client : {"codex", "aider", "continue", "gemini"}) {
    EXPECT_EQ(describe(clientModels(support::tableClient(client), all)),
              "[Claude-Opus|Opus][gpt-6-sol|Claude look-alike]")
        << client;
  }
  EXPECT_TRUE(clientModels(support::tableClient("codex"), {}).empty());
}

TEST_F(CatalogueTest, CleansSortsAndRejectsReplies) {
  StandinServer& server = serve(0);
  struct Case {
    const char* name;
    std::string body;
    std::string want;  // describe() of the result
  } cases[] = {
      {"duplicates, empty and line feed ids",
       R"({"data":[{"id":"b","display_name":"B"},{"id":"a","display_name":"first"},)"
       R"({"id":"a","display_name":"second"},{"id":"","display_name":"E"},{"id":"x\ny","display_name":"LF"}]})",
       "[a|first][b|B]"},
      {"CR, NUL, escaped LF and tab dropped",
       R"({"data":[{"id":"a\rb"},{"id":"a\u0000b"},{"id":"c\u000ad"},{"id":"t\tab"},{"id":"ok"}]})", "[ok|]"},
      {"byte order, a non-ASCII id dropped",
       R"({"data":[{"id":"é"},{"id":"a"},{"id":"Z"},{"id":"_"},{"id":"B"},{"id":"9"}]})", "[9|][B|][Z|][_|][a|]"},
      {"member names in any case, unknown members ignored",
       R"({"object":"list","DATA":[{"ID":"m","Display_Name":"M","owned_by":"x"}]})", "[m|M]"},
      {"null entry reads as an empty one", R"({"data":[null,{"id":"a"}]})", "[a|]"},
      {"display names cut inside a character",
       R"({"data":[{"id":"b","display_name":"B \ud83d"},{"id":"a","display_name":"A )"
       "\xF0\x9F"
       R"("}]})",
       "[a|A \xEF\xBF\xBD\xEF\xBF\xBD][b|B \xEF\xBF\xBD]"},
      {"value followed by junk", "{\"data\":[{\"id\":\"a\"}]}\n{not json", "[a|]"},
      {"data null", R"({"data":null})", "error: " + kNoModels},
      {"empty object", "{}", "error: " + kNoModels},
      {"null reply", "null", "error: " + kNoModels},
      {"only unusable ids", R"({"data":[{"id":""},{"id":"\n"}]})", "error: " + kNoModels},
      {"array reply", R"([{"id":"a"}])", "error: " + kBadReply},
      {"not JSON", "<html>oops</html>", "error: " + kBadReply},
      {"empty body", "", "error: " + kBadReply},
      {"truncated", R"({"data":[{"id":"a"})", "error: " + kBadReply},
      {"data not a list", R"({"data":{"id":"a"}})", "error: " + kBadReply},
      {"id not a string", R"({"data":[{"id":5}]})", "error: " + kBadReply},
      {"display name not a string", R"({"data":[{"id":"a","display_name":7}]})", "error: " + kBadReply},
      {"entry not an object", R"({"data":["a"]})", "error: " + kBadReply},
  };
  for (const Case& c : cases) {
    StandinOptions options;
    // An empty body option means the default catalogue: a lone space stands in
    // for an empty reply.
    options.body = c.body.empty() ? std::string(" ") : c.body;
    server.configure(options);
    EXPECT_EQ(describe(fetchModels(server.origin(), kKey)), c.want) << c.name;
  }
}

// Each case must cost exactly one request. The 404 case carries a valid catalogue, which shows
// that the status decides and not the body; the last case has an endless body, so the error has to
// be given without reading to its end.
TEST_F(CatalogueTest, StatusOtherThan200IsReportedAndRedirectsAreNotFollowed) {
  StandinServer& server = serve(0);
  struct Case {
    StandinOptions options;
    std::string want;
  } cases[] = {
      {{.key = "vn-the-right-key"}, "проверка ключа: HTTP 401"},
      {{.status = 302, .location = "https://127.0.0.1:47611/v1/models?moved"}, "проверка ключа: HTTP 302"},
      {{.status = 404, .body = R"({"data":[{"id":"a"}]})"}, "проверка ключа: HTTP 404"},
      {{.status = 500}, "проверка ключа: HTTP 500"},
      {{.status = 401, .tail = StandinTail::endless}, "проверка ключа: HTTP 401"},
  };
  for (const Case& c : cases) {
    server.configure(c.options);
    // The counter runs on across the cases, so only the difference belongs to this one.
    int before = server.requests();
    EXPECT_EQ(describe(fetchModels(server.origin(), kKey)), "error: " + c.want);
    EXPECT_EQ(server.requests() - before, 1) << c.want << ": one request, no redirect followed";
  }
}

TEST_F(CatalogueTest, SendsTheKeyAsBearerOnlyToTheCatalogue) {
  StandinServer& server = serve(0, {.key = "vn-the-right-key"});
  auto models = fetchModels(server.origin(), "vn-the-right-key");
  ASSERT_TRUE(models.ok()) << models.error().text();
  EXPECT_EQ(models->front().id, "claude-haiku-4-5");
  // One entry means one request so far: an explicit base is used directly, with no probe before
  // it.
  EXPECT_EQ(server.authorizations(), std::vector<std::string>{"Bearer vn-the-right-key"});

  EXPECT_EQ(resolveBase(candidates()), server.origin());
  EXPECT_EQ(server.authorizations().back(), "") << "the probe carries no credentials";
}

// The count is of connections and not of requests, so a bad key must be refused before a socket is
// even opened. The keys cover an empty one, a foreign prefix and a trailing line feed.
TEST_F(CatalogueTest, InvalidKeyIsRefusedBeforeAnyRequest) {
  StandinServer& server = serve(0);
  for (std::string key : {"", "sk-abc", "vn-abc\n"}) {
    EXPECT_EQ(describe(fetchModels(server.origin(), key)), "error: " + keyPrefixMessage());
  }
  EXPECT_EQ(server.connections(), 0);
}

// The key is valid here, so the error can only come from the address. Plain http is refused like
// ftp and like a host name with a blank, and the message quotes the full request address, not just
// the base that was passed in.
TEST_F(CatalogueTest, UnusableBaseAddressFailsWithItsOwnError) {
  for (std::string base : {"http://127.0.0.1:47611", "ftp://127.0.0.1:47611", "https://bad host"}) {
    auto models = fetchModels(base, kKey);
    ASSERT_FALSE(models.ok()) << base;
    EXPECT_EQ(models.error().text(), "неверный адрес сервиса \"" + base + "/v1/models\"");
  }
}

// Any HTTP status used here, 404 and 302 included, counts as an answer, since the probe looks for
// a live service and not for a catalogue. When no candidate answers, the first one is returned, so
// the caller gets an address and not an error.
TEST_F(CatalogueTest, ResolveBaseTakesTheFirstCandidateThatAnswersInListOrder) {
  const std::optional<StandinOptions> refuse;
  const StandinOptions up;
  const StandinOptions notFound{.status = 404, .body = "not here"};
  const StandinOptions redirect{.status = 302, .location = "https://127.0.0.1:47613/v1/models"};
  const StandinOptions silent{.mode = StandinMode::silent};
  const StandinOptions mute{.mode = StandinMode::mute};
  // Longer than both limits in kShort (1500 and 2500 ms), so the probe gives up before the reply
  // comes.
  const StandinOptions tooSlow{.delay = milliseconds(4000)};
  struct Case {
    const char* name;
    std::array<std::optional<StandinOptions>, 3> servers;
    // Index into candidates(). A 0 can mean that the first one answered or that none did.
    int want;
  } cases[] = {
      {"all up", {up, up, up}, 0},
      {"first refuses, second answers 404", {refuse, notFound, up}, 1},
      {"a redirect is an answer", {redirect, up, up}, 0},
      {"first never completes TLS, second never replies", {silent, mute, up}, 2},
      {"first slower than the probe limit", {tooSlow, up, refuse}, 1},
      {"none answers", {refuse, silent, refuse}, 0},
      {"nothing listens", {refuse, refuse, refuse}, 0},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      servers_[i].reset();
      if (c.servers[i]) serve(i, *c.servers[i]);
    }
    http::Client client;
    EXPECT_EQ(resolveBase(client, candidates(), kShort), std::string(candidates()[c.want])) << c.name;
    if (c.servers[0] && c.servers[0]->status == 302) {
      EXPECT_EQ(servers_[2]->requests(), 0) << "the redirect was followed";
    }
  }
}

// The same default catalogue is asked for twice: Claude gets only the Claude ids, codex gets the
// gpt ones too. The result also carries the base and the key that were used.
TEST_F(CatalogueTest, ConnectionModelsFiltersForTheClient) {
  support::ScopedHome home;
  serve(0);
  auto claude = connectionModels(support::tableClient("claude"), kKey);
  ASSERT_TRUE(claude.ok()) << claude.error().text();
  EXPECT_EQ(claude->base, "https://127.0.0.1:47611");
  EXPECT_EQ(claude->key, kKey);
  EXPECT_EQ(describe(claude->models),
            "[claude-haiku-4-5|Claude Haiku 4.5][claude-opus-4-5|Claude Opus 4.5]"
            "[claude-sonnet-4-5|Claude Sonnet 4.5]");

  auto codex = connectionModels(support::tableClient("codex"), kKey);
  ASSERT_TRUE(codex.ok()) << codex.error().text();
  std::vector<std::string> ids;
  for (const Model& m : codex->models) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"claude-haiku-4-5", "claude-opus-4-5", "claude-sonnet-4-5", "gpt-5",
                                           "gpt-5-mini"}));

  // The catalogue itself is fine, but "gpt-5" is not a Claude model and "claude-embedding" is not
  // a chat model. The filter leaves nothing, which has its own message, different from that of an
  // empty catalogue.
  servers_[0]->configure({.body = R"({"data":[{"id":"gpt-5"},{"id":"claude-embedding"}]})"});
  auto none = connectionModels(support::tableClient("claude"), kKey);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "у ключа нет совместимых моделей для этого клиента");
}

// An empty key argument means "use the one in this client's record". A key that is passed in wins
// over the stored one, and a stored key has to pass the same check as a typed one.
TEST_F(CatalogueTest, ConnectionModelsFallsBackToTheStoredKey) {
  support::ScopedHome home;
  StandinServer& server = serve(0);

  // There is no record yet, so the key stays empty and is refused before any connection is opened.
  auto missing = connectionModels(support::tableClient("codex"), "");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), keyPrefixMessage());
  EXPECT_EQ(server.connections(), 0);

  support::writeFile(home.join(".velnor/codex/connection.json"),
                     "{\n  \"key\": \"vn-stored-key\",\n  \"model\": \"gpt-5\"\n}");
  auto stored = connectionModels(support::tableClient("codex"), "");
  ASSERT_TRUE(stored.ok()) << stored.error().text();
  EXPECT_EQ(stored->key, "vn-stored-key");
  EXPECT_EQ(server.authorizations().back(), "Bearer vn-stored-key");

  // The record from the step above still holds vn-stored-key, so this shows which of the two keys
  // is sent.
  auto given = connectionModels(support::tableClient("codex"), "vn-given-key");
  ASSERT_TRUE(given.ok()) << given.error().text();
  EXPECT_EQ(given->key, "vn-given-key");
  EXPECT_EQ(server.authorizations().back(), "Bearer vn-given-key");

  // Records are kept per client: the good codex key does not help Claude, whose own record holds a
  // key with a foreign prefix.
  support::writeFile(home.join(".velnor/claude/connection.json"), "{\"key\": \"sk-not-ours\"}");
  auto foreign = connectionModels(support::tableClient("claude"), "");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().text(), keyPrefixMessage());
}

// The probe and the catalogue request must share one client, so that the second travels over the
// connection the first opened. Separate clients would give two connections and two handshakes. The
// other candidates are up as well, so the first is chosen by list order and not because it is
// alone.
TEST_F(CatalogueTest, WholeConnectionCheckCostsOneHandshake) {
  support::ScopedHome home;
  StandinServer& first = serve(0);
  serve(1);
  serve(2);
  auto result = connectionModels(support::tableClient("codex"), kKey, candidates(), RequestLimits{});
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->base, first.origin());
  EXPECT_EQ(first.requests(), 2);
  EXPECT_EQ(first.connections(), 1);
  EXPECT_EQ(first.handshakes(), 1);
  // Order matters: the probe comes first and carries no key, then the catalogue request carries
  // it.
  EXPECT_EQ(first.authorizations(), (std::vector<std::string>{"", "Bearer " + std::string(kKey)}));
}

// The first port refuses at once and the second never completes TLS, so it costs a time-out, kept
// brief by kShort. The connection to the third must then serve both the probe and the catalogue
// request.
TEST_F(CatalogueTest, DeadCandidatesLeadToTheThirdOverOneConnection) {
  support::ScopedHome home;
  serve(1, {.mode = StandinMode::silent});
  StandinServer& third = serve(2);
  auto result = connectionModels(support::tableClient("codex"), kKey, candidates(), kShort);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->base, third.origin());
  EXPECT_EQ(third.requests(), 2);
  EXPECT_EQ(third.handshakes(), 1);
}

TEST_F(CatalogueTest, NoCandidateAnsweringMeansTheFirstAndThenUnreachable) {
  support::ScopedHome home;
  auto result = connectionModels(support::tableClient("codex"), kKey, candidates(), kShort);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), kUnreachable);

  serve(0, {.mode = StandinMode::mute});
  http::Client client;
  EXPECT_EQ(describe(fetchModels(client, servers_[0]->origin(), kKey, kShort)), "error: " + kUnreachable);
}

TEST_F(CatalogueTest, RepliesAreReadInBoundedMemoryAndTime) {
  StandinServer& server = serve(0);
  // A reply whose JSON value ends exactly at the 4 MiB limit, and one a byte longer.
  const std::string head = R"({"data":[{"id":"big","display_name":")";
  const std::string foot = R"("}]})";
  // Head and foot take 37 + 4 = 41 bytes, which leaves 4194304 - 41 = 4194263 for the name. The
  // body is then exactly at the limit, and one more 'x' pushes the closing brace past it.
  const std::size_t nameAtLimit = kReplyLimit - head.size() - foot.size();
  auto padded = [&](std::size_t nameSize) { return head + std::string(nameSize, 'x') + foot; };
  struct Case {
    // Two rules meet in these cases. Reading ends as soon as the JSON value is complete, so a tail
    // that keeps coming after a whole catalogue does no harm. An incomplete value is stopped by
    // the size limit or by the time limit: bytes arriving every 50 ms must not keep the request
    // alive for ever.
    const char* name;
    StandinOptions options;
    std::string want;
  } cases[] = {
      {"value ends at the limit", {.body = padded(nameAtLimit)}, "[big|" + std::string(nameAtLimit, 'x') + "]"},
      {"value ends past the limit", {.body = padded(nameAtLimit + 1)}, "error: " + kBadReply},
      {"endless body, read stops at the limit",
       {.body = R"({"data":[{"id":"a","display_name":")", .tail = StandinTail::endless, .tailByte = 'x'},
       "error: " + kBadReply},
      {"byte order mark before a reply longer than one read",
       {.body = "\xEF\xBB\xBF" + padded(64 * 1024)},
       "error: " + kBadReply},
      {"endless body after a whole catalogue",
       {.body = R"({"data":[{"id":"a"}]})", .tail = StandinTail::trickle},
       "[a|]"},
      {"trickling body ends at the time-out",
       {.body = R"({"data":[)", .tail = StandinTail::trickle, .tailInterval = milliseconds(50)},
       "error: " + kUnreachable},
      {"reply slower than the time-out", {.delay = milliseconds(5000)}, "error: " + kUnreachable},
  };
  for (const Case& c : cases) {
    server.configure(c.options);
    // Several cases abandon a body that has no end; a new client keeps such a connection out of
    // the next case.
    http::Client client;
    std::string got = describe(fetchModels(client, server.origin(), kKey, kShort));
    // Compares the start and the length separately, because a plain mismatch would print two
    // strings of about 4 MiB.
    EXPECT_EQ(got.substr(0, 200), c.want.substr(0, 200)) << c.name;
    EXPECT_EQ(got.size(), c.want.size()) << c.name;
  }
}

// Drives the connection check into one failure after another and collects the texts. In some
// replies the service itself repeats the key, in a redirect address or in the body, so an error
// that quoted the reply would leak it.
TEST_F(CatalogueTest, TheKeyNeverAppearsInAnErrorText) {
  support::ScopedHome home;
  const std::string secret = "vn-SECRET-5f2b9c";
  StandinServer& server = serve(0);
  // Every entry has to end in an error for the Claude client. That is why the one valid catalogue
  // holds only "gpt-5", which the client filter removes.
  std::vector<StandinOptions> replies = {
      {.key = "vn-another"},
      {.status = 302, .location = "https://127.0.0.1:47611/?key=vn-SECRET-5f2b9c"},
      {.body = "{\"error\":\"bad key vn-SECRET-5f2b9c\"}"},
      {.body = "[\"vn-SECRET-5f2b9c\"]"},
      {.body = R"({"data":[]})"},
      {.body = R"({"data":[{"id":"gpt-5"}]})"},
      {.mode = StandinMode::mute},
  };
  std::vector<std::string> texts;
  for (const StandinOptions& reply : replies) {
    server.configure(reply);
    auto result = connectionModels(support::tableClient("claude"), secret, candidates(), kShort);
    ASSERT_FALSE(result.ok());
    texts.push_back(result.error().text());
  }
  servers_[0].reset();
  auto unreachable = connectionModels(support::tableClient("claude"), secret, candidates(), kShort);
  ASSERT_FALSE(unreachable.ok());
  texts.push_back(unreachable.error().text());
  // The trailing blank makes the key invalid, so this covers the text of the check that has the
  // key itself in hand.
  auto badKey = connectionModels(support::tableClient("claude"), secret + " ", candidates(), kShort);
  ASSERT_FALSE(badKey.ok());
  texts.push_back(badKey.error().text());

  // Searches for the middle part of the key, so an error that quotes it only in part is found too.
  for (const std::string& text : texts) EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
}

}  // namespace
}  // namespace velnor
