#include "launcher/launch_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velnor {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kBase = "https://gw.example";

TEST(LaunchableClient, OnlyTheThreeTerminalClientsByteForByte) {
  struct Case {
    std::string word;
    bool launchable;
  };
  const Case cases[] = {
      {"claude", true},   {"codex", true},       {"aider", true},
      {"Claude", false},  {"gemini", false},     {"continue", false},
      {"", false},        {"claude ", false},    {"/usr/bin/aider", false},
      {"./codex", false}, {std::string("aider\0x", 7), false},
  };
  for (const Case& c : cases) {
    const ClientInfo* client = launchableClient(c.word);
    EXPECT_EQ(client != nullptr, c.launchable) << "word: " << c.word;
    if (client != nullptr) {
      EXPECT_EQ(client->id, c.word);
    }
  }
}

TEST(OverrideEnvironment, RemovesEveryEntryOfTheNameKeepsOthersInOrderAndAppends) {
  struct Case {
    std::string description;
    Strings before;
    std::string name, value;
    Strings after;
  };
  const Case cases[] = {
      {"duplicates go, a longer name that starts with the name stays",
       {"OPENAI_API_BASE=a", "HOME=/h", "OPENAI_API_BASE=b", "OPENAI_API_BASE_EXTRA=1"},
       "OPENAI_API_BASE", "https://gw/v1",
       {"HOME=/h", "OPENAI_API_BASE_EXTRA=1", "OPENAI_API_BASE=https://gw/v1"}},
      {"an empty value leaves the name and the equals sign alone",
       {"ANTHROPIC_API_KEY=sk-vendor", "PATH=/bin"}, "ANTHROPIC_API_KEY", "",
       {"PATH=/bin", "ANTHROPIC_API_KEY="}},
      {"an entry without an equals sign is not an entry of that name",
       {"VELNOR_API_KEY", "VELNOR_API_KEY=old", "XVELNOR_API_KEY=1"}, "VELNOR_API_KEY", "new",
       {"VELNOR_API_KEY", "XVELNOR_API_KEY=1", "VELNOR_API_KEY=new"}},
      {"an empty list gains the one entry", {}, "A", "b=c", {"A=b=c"}},
  };
  for (const Case& c : cases) {
    Strings env = c.before;
    overrideEnvironment(env, c.name, c.value);
    EXPECT_EQ(env, c.after) << c.description;
  }
}

TEST(ClaudeSettings, HelperOffThenEnvWithEveryProviderSwitchOffThenModelInByteOrder) {
  const json::Value settings = claudeSettings(ConnectionRecord{"vn-secret", "claude-opus-9"}, kBase);
  EXPECT_EQ(json::encode(settings, json::Style::Indented),
            "{\n"
            "  \"apiKeyHelper\": \"\",\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_API_KEY\": \"\",\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"vn-secret\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://gw.example\",\n"
            "    \"ANTHROPIC_CUSTOM_HEADERS\": \"\",\n"
            "    \"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\": \"1\",\n"
            "    \"CLAUDE_CODE_USE_ANTHROPIC_AWS\": \"0\",\n"
            "    \"CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD\": \"0\",\n"
            "    \"CLAUDE_CODE_USE_BEDROCK\": \"0\",\n"
            "    \"CLAUDE_CODE_USE_FOUNDRY\": \"0\",\n"
            "    \"CLAUDE_CODE_USE_GATEWAY\": \"0\",\n"
            "    \"CLAUDE_CODE_USE_MANTLE\": \"0\",\n"
            "    \"CLAUDE_CODE_USE_VERTEX\": \"0\"\n"
            "  },\n"
            "  \"model\": \"claude-opus-9\"\n"
            "}");
}

Strings codexWords(const std::string& model) {
  return {"-c",
          "model_provider=\"velnor\"",
          "-c",
          "model_providers.velnor.name=\"Velnor\"",
          "-c",
          "model_providers.velnor.base_url=\"https://gw.example/v1\"",
          "-c",
          "model_providers.velnor.env_key=\"VELNOR_API_KEY\"",
          "-c",
          "model_providers.velnor.wire_api=\"responses\"",
          "--model",
          model};
}

Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct PlanCase {
  std::string description;
  LaunchRequest request;
  Strings arguments;
  Strings environment;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.description; }

class PlanLaunch : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanLaunch, FixedArgumentsThenUserArgumentsAndOverriddenEnvironment) {
  const PlanCase& c = GetParam();
  const LaunchPlan plan = planLaunch(c.request);
  EXPECT_EQ(plan.arguments, c.arguments);
  EXPECT_EQ(plan.environment, c.environment);
}

const Strings kOwnEnvironment = {"PATH=/usr/bin", "OPENAI_API_BASE=https://vendor/v1", "TERM=xterm",
                                 "OPENAI_API_BASE=dup", "OPENAI_API_BASE_EXTRA=1",
                                 "ANTHROPIC_API_KEY=sk-vendor", "OPENAI_API_KEY=sk-old"};

INSTANTIATE_TEST_SUITE_P(
    Clients, PlanLaunch,
    ::testing::Values(
        PlanCase{"aider: model as openai/<id>, address and key in the environment",
                 {LaunchStyle::aider, {"vn-k", "gpt-6"}, kBase, "", std::nullopt, kOwnEnvironment,
                  {"--model", "other", ""}},
                 {"--model", "openai/gpt-6", "--model", "other", ""},
                 {"PATH=/usr/bin", "TERM=xterm", "OPENAI_API_BASE_EXTRA=1",
                  "ANTHROPIC_API_KEY=sk-vendor", "OPENAI_API_BASE=https://gw.example/v1",
                  "OPENAI_API_KEY=vn-k"}},
        PlanCase{"aider: an empty model still gets the openai/ prefix",
                 {LaunchStyle::aider, {"vn-k", ""}, kBase, "", std::nullopt, {}, {}},
                 {"--model", "openai/"},
                 {"OPENAI_API_BASE=https://gw.example/v1", "OPENAI_API_KEY=vn-k"}},
        PlanCase{"codex: twelve words then the user's, key in VELNOR_API_KEY",
                 {LaunchStyle::codex, {"vn-k", "gpt-6-sol"}, kBase, "", std::nullopt,
                  {"VELNOR_API_KEY=stale", "VELNOR_API_KEY_FILE=x"}, {"exec", "say \"hi\""}},
                 concat(codexWords("gpt-6-sol"), {"exec", "say \"hi\""}),
                 {"VELNOR_API_KEY_FILE=x", "VELNOR_API_KEY=vn-k"}},
        PlanCase{"codex: an empty model is passed as an empty word",
                 {LaunchStyle::codex, {"vn-k", ""}, kBase, "", std::nullopt, {}, {}},
                 codexWords(""),
                 {"VELNOR_API_KEY=vn-k"}},
        PlanCase{"claude without a plug-in directory",
                 {LaunchStyle::claudeCode, {"vn-k", "claude-opus-9"}, kBase, "/h/.velnor/claude/settings.json",
                  std::nullopt, kOwnEnvironment, {"--resume"}},
                 {"--settings", "/h/.velnor/claude/settings.json", "--model", "claude-opus-9",
                  "--resume"},
                 {"PATH=/usr/bin", "OPENAI_API_BASE=https://vendor/v1", "TERM=xterm",
                  "OPENAI_API_BASE=dup", "OPENAI_API_BASE_EXTRA=1", "OPENAI_API_KEY=sk-old",
                  "ANTHROPIC_BASE_URL=https://gw.example", "ANTHROPIC_AUTH_TOKEN=vn-k",
                  "ANTHROPIC_API_KEY="}},
        PlanCase{"claude with a plug-in directory, before the user's arguments",
                 {LaunchStyle::claudeCode, {"vn-k", "claude-opus-9"}, kBase, "/h/.velnor/claude/settings.json",
                  "/h/.velnor/plugins/claude", {"ANTHROPIC_BASE_URL=https://vendor"},
                  {"--plugin-dir", "mine"}},
                 {"--settings", "/h/.velnor/claude/settings.json", "--model", "claude-opus-9",
                  "--plugin-dir", "/h/.velnor/plugins/claude", "--plugin-dir", "mine"},
                 {"ANTHROPIC_BASE_URL=https://gw.example", "ANTHROPIC_AUTH_TOKEN=vn-k",
                  "ANTHROPIC_API_KEY="}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace velnor
