#include "launcher/launch_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "service/continue_profile.h"
#include "support/model_ids.h"

namespace velnor {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kBase = "https://gw.example";

TEST(LaunchableClient, OnlyTheTerminalClientsOfTheTableByteForByte) {
  struct Case {
    std::string word;
    bool launchable;
  };
  const Case cases[] = {
      {"claude", true},          {"codex", true},
      {"aider", true},           {"continue", true},
      {"opencode", true},        {"qwen", true},
      {"copilot", true},         {"pi", true},
      {"cline", true},           {"Claude", false},
      {"github-copilot", false}, {"Pi", false},
      {"gemini", false},         {"cn", false},
      {"qwen-code", false},      {"opencode-ai", false},
      {"OpenCode", false},       {"", false},
      {"claude ", false},        {"/usr/bin/aider", false},
      {"./codex", false},        {std::string("aider\0x", 7), false},
  };
  for (const Case& c : cases) {
    const ClientInfo* client = launchableClient(c.word);
    EXPECT_EQ(client != nullptr, c.launchable) << "word: " << c.word;
    if (client != nullptr) {
      EXPECT_EQ(client->id, c.word);
    }
  }
  EXPECT_EQ(launchRefusal(),
            "запуск поддерживается для claude, codex, aider, continue, opencode, qwen, copilot, pi и cline");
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
       "OPENAI_API_BASE",
       "https://gw/v1",
       {"HOME=/h", "OPENAI_API_BASE_EXTRA=1", "OPENAI_API_BASE=https://gw/v1"}},
      {"an empty value leaves the name and the equals sign alone",
       {"ANTHROPIC_API_KEY=sk-vendor", "PATH=/bin"},
       "ANTHROPIC_API_KEY",
       "",
       {"PATH=/bin", "ANTHROPIC_API_KEY="}},
      {"an entry without an equals sign is not an entry of that name",
       {"VELNOR_API_KEY", "VELNOR_API_KEY=old", "XVELNOR_API_KEY=1"},
       "VELNOR_API_KEY",
       "new",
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

TEST(OpenCodeConfig, OneOpenAICompatibleProviderEnabledAloneForModelAndTitles) {
  EXPECT_EQ(json::encode(openCodeConfig(kBase, "qwen3-coder<&>"), json::Style::Compact),
            "{\"enabled_providers\":[\"velnor\"],"
            "\"model\":\"velnor/qwen3-coder\\u003c\\u0026\\u003e\","
            "\"provider\":{\"velnor\":{"
            "\"models\":{\"qwen3-coder\\u003c\\u0026\\u003e\":{\"name\":\"qwen3-coder\\u003c\\u0026\\u003e\"}},"
            "\"name\":\"Velnor\",\"npm\":\"@ai-sdk/openai-compatible\","
            "\"options\":{\"apiKey\":\"{env:VELNOR_API_KEY}\",\"baseURL\":\"https://gw.example/v1\"}}},"
            "\"small_model\":\"velnor/qwen3-coder\\u003c\\u0026\\u003e\"}");
}

TEST(QwenSettings, VersionFourOpenAISignInModelAndOneProviderReadingTheKeyVariable) {
  EXPECT_EQ(json::encode(qwenSettings(kBase, "qwen3-coder-plus"), json::Style::Indented),
            "{\n"
            "  \"$version\": 4,\n"
            "  \"security\": {\n"
            "    \"auth\": {\n"
            "      \"selectedType\": \"openai\"\n"
            "    }\n"
            "  },\n"
            "  \"model\": {\n"
            "    \"name\": \"qwen3-coder-plus\"\n"
            "  },\n"
            "  \"modelProviders\": {\n"
            "    \"openai\": [\n"
            "      {\n"
            "        \"id\": \"qwen3-coder-plus\",\n"
            "        \"baseUrl\": \"https://gw.example/v1\",\n"
            "        \"envKey\": \"VELNOR_API_KEY\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST(PiModels, OneProviderNamingTheKeyVariableWithTheModelAsSaved) {
  // A colon is part of the identifier here; only Pi's --model reads it as a
  // thinking level, and only when no model of that whole name exists.
  EXPECT_EQ(json::encode(piModels(kBase, "qwen3-coder:high"), json::Style::Indented),
            "{\n"
            "  \"providers\": {\n"
            "    \"velnor\": {\n"
            "      \"baseUrl\": \"https://gw.example/v1\",\n"
            "      \"api\": \"openai-completions\",\n"
            "      \"apiKey\": \"VELNOR_API_KEY\",\n"
            "      \"models\": [\n"
            "        {\n"
            "          \"id\": \"qwen3-coder:high\"\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(ClineFiles, ProviderSettingsWithTheKeyAndAFreshEmptyFlagCache) {
  EXPECT_EQ(json::encode(clineProviderSettings(ConnectionRecord{"vn-secret", "glm-5<&>"}, kBase), json::Style::Compact),
            "{\"version\":1,\"lastUsedProvider\":\"openai-compatible\",\"modes\":{},"
            "\"providers\":{\"openai-compatible\":{"
            "\"settings\":{\"provider\":\"openai-compatible\",\"model\":\"glm-5\\u003c\\u0026\\u003e\","
            "\"baseUrl\":\"https://gw.example/v1\",\"apiKey\":\"vn-secret\"},"
            "\"updatedAt\":\"2000-01-01T00:00:00.000Z\",\"tokenSource\":\"manual\"}}}");
  EXPECT_EQ(json::encode(clineFeatureFlags(), json::Style::Compact),
            "{\"version\":2,\"updatedAt\":4102444800000,\"userId\":null,"
            "\"flagsPayload\":{\"featureFlags\":{},\"featureFlagPayloads\":{}}}");
}

Strings codexWords(const std::string& model) {
  Strings words = {"-c", "model_provider=\"velnor\"",
                   "-c", "model_providers.velnor.name=\"Velnor\"",
                   "-c", "model_providers.velnor.base_url=\"https://gw.example/v1\"",
                   "-c", "model_providers.velnor.env_key=\"VELNOR_API_KEY\"",
                   "-c", "model_providers.velnor.wire_api=\"responses\""};
  words.push_back("--model=" + model);
  return words;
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
  std::vector<LaunchFile> files = {};
  Strings privateDirs = {};
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.description; }

class PlanLaunch : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanLaunch, FixedArgumentsThenUserArgumentsAndOverriddenEnvironment) {
  const PlanCase& c = GetParam();
  const LaunchPlan plan = planLaunch(c.request);
  EXPECT_EQ(plan.arguments, c.arguments);
  EXPECT_EQ(plan.environment, c.environment);
  EXPECT_EQ(plan.files, c.files);
  EXPECT_EQ(plan.privateDirs, c.privateDirs);
  // The key travels in the environment only.
  for (const std::string& a : plan.arguments) {
    EXPECT_EQ(a.find(c.request.connection.key), std::string::npos) << "argument: " << a;
  }
}

std::string claudeSettingsText(const std::string& model) {
  return json::encode(claudeSettings(ConnectionRecord{"vn-k", model}, kBase), json::Style::Indented);
}

std::string qwenSettingsText(const std::string& model) {
  return json::encode(qwenSettings(kBase, model), json::Style::Indented);
}

std::string openCodeContent(const std::string& model) {
  return "OPENCODE_CONFIG_CONTENT=" + json::encode(openCodeConfig(kBase, model), json::Style::Compact);
}

std::string piModelsText(const std::string& model) {
  return json::encode(piModels(kBase, model), json::Style::Indented);
}

std::string clineSettingsText(const std::string& model) {
  return json::encode(clineProviderSettings(ConnectionRecord{"vn-k", model}, kBase), json::Style::Indented);
}

const std::string kContinueConfig = "/h/.velnor/continue/cn-config.yaml";
const std::string kContinueHome = "/h/.velnor/continue/cn-home";

const Strings kOwnEnvironment = {
    "PATH=/usr/bin",           "OPENAI_API_BASE=https://vendor/v1", "TERM=xterm",           "OPENAI_API_BASE=dup",
    "OPENAI_API_BASE_EXTRA=1", "ANTHROPIC_API_KEY=sk-vendor",       "OPENAI_API_KEY=sk-old"};

// What a user's shell may hold for the newer clients: their own key and address,
// a stale velnor key, settings of their own, and a corporate CA that must reach
// the client untouched.
const Strings kUserClientEnvironment = {"NODE_EXTRA_CA_CERTS=/etc/corp-ca.pem",
                                        "OPENAI_API_KEY=sk-user",
                                        "OPENAI_BASE_URL=https://user.example/v1",
                                        "VELNOR_API_KEY=stale",
                                        "OPENCODE_CONFIG_CONTENT={\"model\":\"user/m\"}",
                                        "OPENCODE_CONFIG=/u/opencode.json",
                                        "QWEN_CODE_SYSTEM_SETTINGS_PATH=/u/qwen.json",
                                        "QWEN_USAGE_STATISTICS_ENABLED=1",
                                        "CONTINUE_GLOBAL_DIR=/u/continue",
                                        "ANTHROPIC_API_KEY=sk-ant-user"};

// What a user's shell may hold that would take the GitHub Copilot CLI, Pi or
// Cline elsewhere or add a credential of the user's own.
const Strings kUserAgentEnvironment = {"GH_TOKEN=gho_user",
                                       "COPILOT_PROVIDER_TYPE=anthropic",
                                       "COPILOT_PROVIDER_BEARER_TOKEN=user-bearer",
                                       "COPILOT_PROVIDER_API_KEY_COMMAND=echo user-key",
                                       "COPILOT_PROVIDER_HEADERS=X-User: secret",
                                       "COPILOT_PROVIDERS_CONFIG=/u/providers.json",
                                       "COPILOT_PROVIDER_GHES_HOST=ghe.example",
                                       "COPILOT_PROVIDER_GHES_TOKEN=ghes-user",
                                       "COPILOT_MODEL=user-model",
                                       "COPILOT_OFFLINE=false",
                                       "PI_CODING_AGENT_DIR=/u/.pi/agent",
                                       "PI_OFFLINE=0",
                                       "VELNOR_API_KEY=stale",
                                       "CLINE_DATA_DIR=/u/.cline/data",
                                       "CLINE_PROVIDER_SETTINGS_PATH=/u/providers.json",
                                       "CLINE_SANDBOX_DATA_DIR=/u/sandbox",
                                       "OPENAI_API_KEY=sk-user"};

const std::string kPiAgent = "/h/.velnor/pi/agent";
const std::string kClineData = "/h/.velnor/cline/data";

INSTANTIATE_TEST_SUITE_P(
    Clients, PlanLaunch,
    ::testing::Values(
        PlanCase{"aider: model as openai/<id>, address and key in the environment",
                 {LaunchStyle::aider,
                  {"vn-k", "gpt-6"},
                  kBase,
                  "/h",
                  std::nullopt,
                  kOwnEnvironment,
                  {"--model", "other", ""}},
                 {"--model=openai/gpt-6", "--model", "other", ""},
                 {"PATH=/usr/bin", "TERM=xterm", "OPENAI_API_BASE_EXTRA=1", "ANTHROPIC_API_KEY=sk-vendor",
                  "OPENAI_API_BASE=https://gw.example/v1", "OPENAI_API_KEY=vn-k"}},
        PlanCase{"aider: an empty model still gets the openai/ prefix",
                 {LaunchStyle::aider, {"vn-k", ""}, kBase, "/h", std::nullopt, {}, {}},
                 {"--model=openai/"},
                 {"OPENAI_API_BASE=https://gw.example/v1", "OPENAI_API_KEY=vn-k"}},
        PlanCase{"codex: eleven words then the user's, key in VELNOR_API_KEY",
                 {LaunchStyle::codex,
                  {"vn-k", "gpt-6-sol"},
                  kBase,
                  "/h",
                  std::nullopt,
                  {"VELNOR_API_KEY=stale", "VELNOR_API_KEY_FILE=x"},
                  {"exec", "say \"hi\""}},
                 concat(codexWords("gpt-6-sol"), {"exec", "say \"hi\""}),
                 {"VELNOR_API_KEY_FILE=x", "VELNOR_API_KEY=vn-k"}},
        PlanCase{"codex: an empty model is passed as an empty value",
                 {LaunchStyle::codex, {"vn-k", ""}, kBase, "/h", std::nullopt, {}, {}},
                 codexWords(""),
                 {"VELNOR_API_KEY=vn-k"}},
        PlanCase{"claude without a plug-in directory",
                 {LaunchStyle::claudeCode,
                  {"vn-k", "claude-opus-9"},
                  kBase,
                  "/h",
                  std::nullopt,
                  kOwnEnvironment,
                  {"--resume"}},
                 {"--settings", "/h/.velnor/claude/settings.json", "--model=claude-opus-9", "--resume"},
                 {"PATH=/usr/bin", "OPENAI_API_BASE=https://vendor/v1", "TERM=xterm", "OPENAI_API_BASE=dup",
                  "OPENAI_API_BASE_EXTRA=1", "OPENAI_API_KEY=sk-old", "ANTHROPIC_BASE_URL=https://gw.example",
                  "ANTHROPIC_AUTH_TOKEN=vn-k", "ANTHROPIC_API_KEY="},
                 {{"/h/.velnor/claude/settings.json", claudeSettingsText("claude-opus-9")}}},
        PlanCase{"claude with a plug-in directory, before the user's arguments",
                 {LaunchStyle::claudeCode,
                  {"vn-k", "claude-opus-9"},
                  kBase,
                  "/h",
                  "/h/.velnor/plugins/claude",
                  {"ANTHROPIC_BASE_URL=https://vendor"},
                  {"--plugin-dir", "mine"}},
                 {"--settings", "/h/.velnor/claude/settings.json", "--model=claude-opus-9", "--plugin-dir",
                  "/h/.velnor/plugins/claude", "--plugin-dir", "mine"},
                 {"ANTHROPIC_BASE_URL=https://gw.example", "ANTHROPIC_AUTH_TOKEN=vn-k", "ANTHROPIC_API_KEY="},
                 {{"/h/.velnor/claude/settings.json", claudeSettingsText("claude-opus-9")}}},
        PlanCase{"opencode: the configuration and the key in the environment, the model before run",
                 {LaunchStyle::openCode,
                  {"vn-k", "glm-5"},
                  kBase,
                  "/h",
                  std::nullopt,
                  kUserClientEnvironment,
                  {"run", "-m", "user/m", "say hi"}},
                 {"--model=velnor/glm-5", "run", "-m", "user/m", "say hi"},
                 {"NODE_EXTRA_CA_CERTS=/etc/corp-ca.pem", "OPENAI_API_KEY=sk-user",
                  "OPENAI_BASE_URL=https://user.example/v1", "OPENCODE_CONFIG=/u/opencode.json",
                  "QWEN_CODE_SYSTEM_SETTINGS_PATH=/u/qwen.json", "QWEN_USAGE_STATISTICS_ENABLED=1",
                  "CONTINUE_GLOBAL_DIR=/u/continue", "ANTHROPIC_API_KEY=sk-ant-user", openCodeContent("glm-5"),
                  "OPENCODE_DISABLE_MODELS_FETCH=1", "VELNOR_API_KEY=vn-k"}},
        PlanCase{"opencode: an empty model is still the velnor provider's",
                 {LaunchStyle::openCode, {"vn-k", ""}, kBase, "/h", std::nullopt, {}, {}},
                 {"--model=velnor/"},
                 {openCodeContent(""), "OPENCODE_DISABLE_MODELS_FETCH=1", "VELNOR_API_KEY=vn-k"}},
        PlanCase{
            "qwen: the settings file, the OpenAI variables, the key also for the provider entry",
            {LaunchStyle::qwenCode,
             {"vn-k", "qwen3-coder-plus"},
             kBase,
             "/h",
             std::nullopt,
             kUserClientEnvironment,
             {"-p", "say hi"}},
            {"--auth-type", "openai", "--model=qwen3-coder-plus", "-p", "say hi"},
            {"NODE_EXTRA_CA_CERTS=/etc/corp-ca.pem", "OPENCODE_CONFIG_CONTENT={\"model\":\"user/m\"}",
             "OPENCODE_CONFIG=/u/opencode.json", "CONTINUE_GLOBAL_DIR=/u/continue", "ANTHROPIC_API_KEY=sk-ant-user",
             "QWEN_CODE_SYSTEM_SETTINGS_PATH=/h/.velnor/qwen/settings.json", "OPENAI_API_KEY=vn-k",
             "OPENAI_BASE_URL=https://gw.example/v1", "VELNOR_API_KEY=vn-k", "QWEN_USAGE_STATISTICS_ENABLED=0"},
            {{"/h/.velnor/qwen/settings.json", qwenSettingsText("qwen3-coder-plus")}}},
        PlanCase{"continue: cn --config with the key-free copy, a private home, no self-update",
                 {LaunchStyle::continueCli,
                  {"vn-k", "gpt-6"},
                  kBase,
                  "/h",
                  std::nullopt,
                  kUserClientEnvironment,
                  {"-p", "--config", "mine.yaml"}},
                 {"--config", kContinueConfig, "-p", "--config", "mine.yaml"},
                 {"NODE_EXTRA_CA_CERTS=/etc/corp-ca.pem", "OPENAI_API_KEY=sk-user",
                  "OPENAI_BASE_URL=https://user.example/v1", "OPENCODE_CONFIG_CONTENT={\"model\":\"user/m\"}",
                  "OPENCODE_CONFIG=/u/opencode.json", "QWEN_CODE_SYSTEM_SETTINGS_PATH=/u/qwen.json",
                  "QWEN_USAGE_STATISTICS_ENABLED=1", "ANTHROPIC_API_KEY=sk-ant-user", "VELNOR_API_KEY=vn-k",
                  "CONTINUE_GLOBAL_DIR=" + kContinueHome, "CONTINUE_CLI_AUTO_UPDATED=1"},
                 {{kContinueConfig, continueCliConfig("gpt-6", kBase)}},
                 {kContinueHome}},
        PlanCase{"copilot: its own provider in the variables, what outranks them emptied, offline",
                 {LaunchStyle::copilotCli,
                  {"vn-k", "gpt-6-sol"},
                  kBase,
                  "/h",
                  std::nullopt,
                  kUserAgentEnvironment,
                  {"-p", "say hi", "--model", "mine"}},
                 {"-p", "say hi", "--model", "mine"},
                 {"GH_TOKEN=gho_user",
                  "PI_CODING_AGENT_DIR=/u/.pi/agent",
                  "PI_OFFLINE=0",
                  "VELNOR_API_KEY=stale",
                  "CLINE_DATA_DIR=/u/.cline/data",
                  "CLINE_PROVIDER_SETTINGS_PATH=/u/providers.json",
                  "CLINE_SANDBOX_DATA_DIR=/u/sandbox",
                  "OPENAI_API_KEY=sk-user",
                  "COPILOT_PROVIDER_BASE_URL=https://gw.example/v1",
                  "COPILOT_PROVIDER_TYPE=openai",
                  "COPILOT_PROVIDER_API_KEY=vn-k",
                  "COPILOT_MODEL=gpt-6-sol",
                  "COPILOT_PROVIDER_WIRE_MODEL=gpt-6-sol",
                  "COPILOT_PROVIDER_MODEL_ID=gpt-6-sol",
                  "COPILOT_PROVIDER_WIRE_API=completions",
                  "COPILOT_PROVIDER_TRANSPORT=http",
                  "COPILOT_PROVIDER_BEARER_TOKEN=",
                  "COPILOT_PROVIDER_API_KEY_COMMAND=",
                  "COPILOT_PROVIDER_HEADERS=",
                  "COPILOT_PROVIDERS_CONFIG=",
                  "COPILOT_PROVIDER_GHES_HOST=",
                  "COPILOT_PROVIDER_GHES_TOKEN=",
                  "COPILOT_OFFLINE=true"}},
        PlanCase{"pi: a private agent folder with the models file, offline, provider and model before the user's",
                 {LaunchStyle::pi,
                  {"vn-k", "qwen3-coder:high"},
                  kBase,
                  "/h",
                  std::nullopt,
                  kUserAgentEnvironment,
                  {"-p", "say hi"}},
                 {"--provider", "velnor", "--model", "qwen3-coder:high", "-p", "say hi"},
                 {"GH_TOKEN=gho_user", "COPILOT_PROVIDER_TYPE=anthropic", "COPILOT_PROVIDER_BEARER_TOKEN=user-bearer",
                  "COPILOT_PROVIDER_API_KEY_COMMAND=echo user-key", "COPILOT_PROVIDER_HEADERS=X-User: secret",
                  "COPILOT_PROVIDERS_CONFIG=/u/providers.json", "COPILOT_PROVIDER_GHES_HOST=ghe.example",
                  "COPILOT_PROVIDER_GHES_TOKEN=ghes-user", "COPILOT_MODEL=user-model", "COPILOT_OFFLINE=false",
                  "CLINE_DATA_DIR=/u/.cline/data", "CLINE_PROVIDER_SETTINGS_PATH=/u/providers.json",
                  "CLINE_SANDBOX_DATA_DIR=/u/sandbox", "OPENAI_API_KEY=sk-user", "PI_CODING_AGENT_DIR=" + kPiAgent,
                  "VELNOR_API_KEY=vn-k", "PI_OFFLINE=1"},
                 {{kPiAgent + "/models.json", piModelsText("qwen3-coder:high")}},
                 {kPiAgent}},
        PlanCase{"cline: the sandbox folder with the key in its provider settings, the run time-out first",
                 {LaunchStyle::cline,
                  {"vn-k", "glm-5"},
                  kBase,
                  "/h",
                  std::nullopt,
                  kUserAgentEnvironment,
                  {"--timeout", "60", "say hi"}},
                 {"--timeout=1800", "--timeout", "60", "say hi"},
                 {"GH_TOKEN=gho_user",
                  "COPILOT_PROVIDER_TYPE=anthropic",
                  "COPILOT_PROVIDER_BEARER_TOKEN=user-bearer",
                  "COPILOT_PROVIDER_API_KEY_COMMAND=echo user-key",
                  "COPILOT_PROVIDER_HEADERS=X-User: secret",
                  "COPILOT_PROVIDERS_CONFIG=/u/providers.json",
                  "COPILOT_PROVIDER_GHES_HOST=ghe.example",
                  "COPILOT_PROVIDER_GHES_TOKEN=ghes-user",
                  "COPILOT_MODEL=user-model",
                  "COPILOT_OFFLINE=false",
                  "PI_CODING_AGENT_DIR=/u/.pi/agent",
                  "PI_OFFLINE=0",
                  "VELNOR_API_KEY=stale",
                  "CLINE_DATA_DIR=/u/.cline/data",
                  "CLINE_PROVIDER_SETTINGS_PATH=/u/providers.json",
                  "OPENAI_API_KEY=sk-user",
                  "CLINE_SANDBOX=1",
                  "CLINE_SANDBOX_DATA_DIR=" + kClineData,
                  "CLINE_TELEMETRY_DISABLED=1",
                  "CLINE_NO_AUTO_UPDATE=1"},
                 {{kClineData + "/settings/providers.json", clineSettingsText("glm-5")},
                  {kClineData + "/cache/feature-flags.json", json::encode(clineFeatureFlags(), json::Style::Indented)}},
                 {kClineData}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return "case" + std::to_string(info.index); });

// However a model begins, a client that takes it as an argument gets it as the
// value of its model option in one word, never as a word of its own that could
// be read as an option. (A launch refuses such models before it plans; this is
// the wall behind that.)
TEST(PlanLaunch, TheModelIsOneWordWhateverItHolds) {
  for (const support::ModelIdCase& c : support::hostileModelIds()) {
    SCOPED_TRACE(c.what);
    const std::string& m = c.id;
    const std::pair<LaunchStyle, Strings> cases[] = {
        {LaunchStyle::aider, {"--model=openai/" + m}},
        {LaunchStyle::codex, codexWords(m)},
        {LaunchStyle::claudeCode, {"--settings", "/h/.velnor/claude/settings.json", "--model=" + m}},
        {LaunchStyle::openCode, {"--model=velnor/" + m}},
        {LaunchStyle::qwenCode, {"--auth-type", "openai", "--model=" + m}},
        {LaunchStyle::continueCli, {"--config", kContinueConfig}},
        // The model in variables and files only.
        {LaunchStyle::copilotCli, {}},
        {LaunchStyle::cline, {"--timeout=1800"}},
        // Pi has no one-word form: it takes the word after --model as the
        // model whatever it holds, and reads "--model=…" as an unknown flag.
        {LaunchStyle::pi, {"--provider", "velnor", "--model", m}},
    };
    for (const auto& [style, arguments] : cases) {
      EXPECT_EQ(planLaunch({style, {"vn-k", m}, kBase, "/h", std::nullopt, {}, {}}).arguments, arguments);
    }
    // Where the model goes into a variable, it is one entry whatever it holds.
    const Strings copilot =
        planLaunch({LaunchStyle::copilotCli, {"vn-k", m}, kBase, "/h", std::nullopt, {}, {}}).environment;
    EXPECT_EQ(std::count(copilot.begin(), copilot.end(), "COPILOT_MODEL=" + m), 1);
  }
}

}  // namespace
}  // namespace velnor
