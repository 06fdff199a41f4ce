#include "launcher/launch_plan.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "service/continue_profile.h"
#include "store/state_dir.h"

namespace velnor {

namespace {

// The service speaks the OpenAI protocol under this path; Claude Code gets the
// bare base address instead.
constexpr std::string_view kOpenAIPath = "/v1";

// Claude Code's model-provider switches, the family the client itself recognises
// as CLAUDE_CODE_USE_(ANTHROPIC_*|BEDROCK|FOUNDRY|GATEWAY|MANTLE|VERTEX). Each,
// turned on by the user, takes the run off the plain Anthropic protocol at
// ANTHROPIC_BASE_URL with the key given here; all but the gateway one send the
// prompt to a cloud provider with the user's own credentials.
constexpr std::string_view kClaudeProviderSwitches[] = {
    "CLAUDE_CODE_USE_ANTHROPIC_AWS", "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD",
    "CLAUDE_CODE_USE_BEDROCK",       "CLAUDE_CODE_USE_FOUNDRY",
    "CLAUDE_CODE_USE_GATEWAY",       "CLAUDE_CODE_USE_MANTLE",
    "CLAUDE_CODE_USE_VERTEX",
};

// The GitHub Copilot CLI's own ways to name a provider, a credential or extra
// headers that outrank the provider variables the launcher sets: a bearer token,
// a key command and headers of the user's own, a providers file, an Enterprise
// Server provider. Each is set empty, which the client takes for unset.
constexpr std::string_view kCopilotOutranking[] = {
    "COPILOT_PROVIDER_BEARER_TOKEN", "COPILOT_PROVIDER_API_KEY_COMMAND", "COPILOT_PROVIDER_HEADERS",
    "COPILOT_PROVIDERS_CONFIG",      "COPILOT_PROVIDER_GHES_HOST",       "COPILOT_PROVIDER_GHES_TOKEN",
};

// Cline's request bound: it has no setting for the number of a run's requests,
// and a model that answers a one-shot prompt without calling its completion tool
// is asked again at once, without end. Its run time-out is the bound it offers.
constexpr std::string_view kClineRunTimeout = "--timeout=1800";

// Any time will do for Cline's `updatedAt` (it sets its own on its next save);
// a fixed one keeps the file the same from run to run.
constexpr std::string_view kClineSettingsTime = "2000-01-01T00:00:00.000Z";

// 2100-01-01 in milliseconds: Cline's feature-flag cache stays fresh until then.
constexpr std::int64_t kClineFlagsFreshUntil = 4102444800000;

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// The model as one word, "--model=" and `model`: however the model begins, a
// client can read it only as the value of that option. Every client that takes
// its model as an argument gets it so.
std::string modelArgument(std::string_view model) { return concat({"--model=", model}); }

}  // namespace

const ClientInfo* launchableClient(std::string_view client) {
  const ClientInfo* info = findClient(client);
  return info != nullptr && info->launch != LaunchStyle::none ? info : nullptr;
}

std::string launchRefusal() {
  const std::vector<std::string_view> clients = launchableClients();
  std::string out = "запуск поддерживается для ";
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (i > 0) out += i + 1 == clients.size() ? " и " : ", ";
    out += clients[i];
  }
  return out;
}

void overrideEnvironment(std::vector<std::string>& environment, std::string_view name, std::string_view value) {
  const std::string prefix = concat({name, "="});
  std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
  environment.push_back(concat({prefix, value}));
}

json::Value claudeSettings(const ConnectionRecord& connection, std::string_view base) {
  using json::Value;
  std::map<std::string, std::string> env = {
      {"ANTHROPIC_API_KEY", ""},
      {"ANTHROPIC_AUTH_TOKEN", connection.key},
      {"ANTHROPIC_BASE_URL", std::string(base)},
      {"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY", "1"},
      // Headers of the user's own that would ride along on every request; an
      // Authorization line among them would even replace the key.
      {"ANTHROPIC_CUSTOM_HEADERS", ""},
  };
  // Turned on in the user's settings or shell, these would take the run elsewhere.
  for (std::string_view provider : kClaudeProviderSwitches) env.emplace(provider, "0");
  return Value::object({
      // The user's helper would add the user's own key for another provider to
      // every request sent to the service.
      {"apiKeyHelper", Value::string("")},
      {"env", Value::sortedObject(env)},
      {"model", Value::string(connection.model)},
  });
}

std::vector<std::string> codexArguments(std::string_view base, std::string_view model) {
  std::vector<std::string> words = {
      "-c", "model_provider=\"velnor\"",
      "-c", "model_providers.velnor.name=\"Velnor\"",
      "-c", concat({"model_providers.velnor.base_url=\"", base, kOpenAIPath, "\""}),
      "-c", "model_providers.velnor.env_key=\"VELNOR_API_KEY\"",
      "-c", "model_providers.velnor.wire_api=\"responses\"",
  };
  words.push_back(modelArgument(model));
  return words;
}

json::Value openCodeConfig(std::string_view base, std::string_view model) {
  using json::Value;
  const std::string velnorModel = concat({"velnor/", model});
  Value models = Value::object();
  models.add(std::string(model), Value::object({{"name", Value::string(std::string(model))}}));
  return Value::object({
      {"enabled_providers", Value::array({Value::string("velnor")})},
      {"model", Value::string(velnorModel)},
      {"provider",
       Value::object({{"velnor", Value::object({
                                     {"models", std::move(models)},
                                     {"name", Value::string("Velnor")},
                                     // Bundled with OpenCode: nothing is fetched to talk to the service.
                                     {"npm", Value::string("@ai-sdk/openai-compatible")},
                                     {"options", Value::object({
                                                     {"apiKey", Value::string("{env:VELNOR_API_KEY}")},
                                                     {"baseURL", Value::string(concat({base, kOpenAIPath}))},
                                                 })},
                                 })}})},
      {"small_model", Value::string(velnorModel)},
  });
}

json::Value qwenSettings(std::string_view base, std::string_view model) {
  using json::Value;
  const Value id = Value::string(std::string(model));
  return Value::object({
      {"$version", Value::number(4)},
      {"security", Value::object({{"auth", Value::object({{"selectedType", Value::string("openai")}})}})},
      {"model", Value::object({{"name", id}})},
      {"modelProviders", Value::object({{"openai", Value::array({Value::object({
                                                       {"id", id},
                                                       {"baseUrl", Value::string(concat({base, kOpenAIPath}))},
                                                       {"envKey", Value::string("VELNOR_API_KEY")},
                                                   })})}})},
  });
}

json::Value piModels(std::string_view base, std::string_view model) {
  using json::Value;
  return Value::object(
      {{"providers",
        Value::object(
            {{"velnor", Value::object({
                            {"baseUrl", Value::string(concat({base, kOpenAIPath}))},
                            {"api", Value::string("openai-completions")},
                            {"apiKey", Value::string("VELNOR_API_KEY")},
                            {"models", Value::array({Value::object({{"id", Value::string(std::string(model))}})})},
                        })}})}});
}

json::Value clineProviderSettings(const ConnectionRecord& connection, std::string_view base) {
  using json::Value;
  const Value settings = Value::object({
      {"provider", Value::string("openai-compatible")},
      {"model", Value::string(connection.model)},
      {"baseUrl", Value::string(concat({base, kOpenAIPath}))},
      {"apiKey", Value::string(connection.key)},
  });
  return Value::object({
      {"version", Value::number(1)},
      {"lastUsedProvider", Value::string("openai-compatible")},
      {"modes", Value::object()},
      {"providers",
       Value::object({{"openai-compatible", Value::object({
                                                {"settings", settings},
                                                {"updatedAt", Value::string(std::string(kClineSettingsTime))},
                                                {"tokenSource", Value::string("manual")},
                                            })}})},
  });
}

json::Value clineFeatureFlags() {
  using json::Value;
  return Value::object({
      {"version", Value::number(2)},
      {"updatedAt", Value::number(kClineFlagsFreshUntil)},
      {"userId", Value::null()},
      {"flagsPayload", Value::object({{"featureFlags", Value::object()}, {"featureFlagPayloads", Value::object()}})},
  });
}

LaunchPlan planLaunch(const LaunchRequest& request) {
  LaunchPlan plan{{}, request.environment, {}, {}};
  const ConnectionRecord& c = request.connection;
  const StateDir state(request.home);
  if (request.style == LaunchStyle::aider) {
    overrideEnvironment(plan.environment, "OPENAI_API_BASE", concat({request.base, kOpenAIPath}));
    overrideEnvironment(plan.environment, "OPENAI_API_KEY", c.key);
    plan.arguments = {modelArgument(concat({"openai/", c.model}))};
  } else if (request.style == LaunchStyle::codex) {
    overrideEnvironment(plan.environment, "VELNOR_API_KEY", c.key);
    plan.arguments = codexArguments(request.base, c.model);
  } else if (request.style == LaunchStyle::claudeCode) {
    const std::string settings = state.launcherSettings("claude");
    plan.files.push_back({settings, json::encode(claudeSettings(c, request.base), json::Style::Indented)});
    plan.arguments = {"--settings", settings, modelArgument(c.model)};
    if (request.pluginDir) {
      plan.arguments.push_back("--plugin-dir");
      plan.arguments.push_back(*request.pluginDir);
    }
    overrideEnvironment(plan.environment, "ANTHROPIC_BASE_URL", request.base);
    overrideEnvironment(plan.environment, "ANTHROPIC_AUTH_TOKEN", c.key);
    overrideEnvironment(plan.environment, "ANTHROPIC_API_KEY", "");
  } else if (request.style == LaunchStyle::openCode) {
    overrideEnvironment(plan.environment, "OPENCODE_CONFIG_CONTENT",
                        json::encode(openCodeConfig(request.base, c.model), json::Style::Compact));
    // Its catalogue of other vendors' models is not wanted, and not fetched.
    overrideEnvironment(plan.environment, "OPENCODE_DISABLE_MODELS_FETCH", "1");
    overrideEnvironment(plan.environment, "VELNOR_API_KEY", c.key);
    // The argument outranks a model the user's agents name, `run` included.
    plan.arguments = {modelArgument(concat({"velnor/", c.model}))};
  } else if (request.style == LaunchStyle::qwenCode) {
    const std::string settings = state.launcherSettings("qwen");
    plan.files.push_back({settings, json::encode(qwenSettings(request.base, c.model), json::Style::Indented)});
    overrideEnvironment(plan.environment, "QWEN_CODE_SYSTEM_SETTINGS_PATH", settings);
    overrideEnvironment(plan.environment, "OPENAI_API_KEY", c.key);
    overrideEnvironment(plan.environment, "OPENAI_BASE_URL", concat({request.base, kOpenAIPath}));
    overrideEnvironment(plan.environment, "VELNOR_API_KEY", c.key);
    // Otherwise usage statistics go to the vendor's host.
    overrideEnvironment(plan.environment, "QWEN_USAGE_STATISTICS_ENABLED", "0");
    plan.arguments = {"--auth-type", "openai", modelArgument(c.model)};
  } else if (request.style == LaunchStyle::continueCli) {
    const std::string config = state.continueCliConfig();
    // The CLI's own folder holds its logs, which can carry the key; kept private,
    // away from ~/.continue, whose files the CLI leaves readable by everyone.
    const std::string cliHome = state.continueCliHome();
    plan.privateDirs.push_back(cliHome);
    plan.files.push_back({config, continueCliConfig(c.model, request.base)});
    overrideEnvironment(plan.environment, "VELNOR_API_KEY", c.key);
    overrideEnvironment(plan.environment, "CONTINUE_GLOBAL_DIR", cliHome);
    // Its interactive mode would otherwise update itself with a global npm install.
    overrideEnvironment(plan.environment, "CONTINUE_CLI_AUTO_UPDATED", "1");
    plan.arguments = {"--config", config};
  } else if (request.style == LaunchStyle::copilotCli) {
    // Its own provider ("bring your own key"), which needs no GitHub sign-in.
    overrideEnvironment(plan.environment, "COPILOT_PROVIDER_BASE_URL", concat({request.base, kOpenAIPath}));
    overrideEnvironment(plan.environment, "COPILOT_PROVIDER_TYPE", "openai");
    overrideEnvironment(plan.environment, "COPILOT_PROVIDER_API_KEY", c.key);
    // It wants the model named; the same identifier is sent and looked up.
    overrideEnvironment(plan.environment, "COPILOT_MODEL", c.model);
    overrideEnvironment(plan.environment, "COPILOT_PROVIDER_WIRE_MODEL", c.model);
    overrideEnvironment(plan.environment, "COPILOT_PROVIDER_MODEL_ID", c.model);
    // Plain Chat Completions over HTTP, whatever the service's WebSocket support.
    overrideEnvironment(plan.environment, "COPILOT_PROVIDER_WIRE_API", "completions");
    overrideEnvironment(plan.environment, "COPILOT_PROVIDER_TRANSPORT", "http");
    for (std::string_view name : kCopilotOutranking) overrideEnvironment(plan.environment, name, "");
    // Otherwise, with a GitHub sign-in present, it calls GitHub (its API,
    // telemetry, update checks, its MCP server) with the user's GitHub token.
    overrideEnvironment(plan.environment, "COPILOT_OFFLINE", "true");
  } else if (request.style == LaunchStyle::pi) {
    const std::string agentDir = state.piAgentDir();
    plan.privateDirs.push_back(agentDir);
    plan.files.push_back({state.piModels(), json::encode(piModels(request.base, c.model), json::Style::Indented)});
    // The user's own ~/.pi/agent (providers, keys, settings) does not apply.
    overrideEnvironment(plan.environment, "PI_CODING_AGENT_DIR", agentDir);
    overrideEnvironment(plan.environment, "VELNOR_API_KEY", c.key);
    // Otherwise it checks its vendor's site for versions, sends an install ping
    // and downloads helper tools.
    overrideEnvironment(plan.environment, "PI_OFFLINE", "1");
    // Pi takes the word after --model as its value whatever it looks like, and
    // has no --model=ID form (it reads one as an unknown extension flag).
    plan.arguments = {"--provider", "velnor", "--model", c.model};
  } else if (request.style == LaunchStyle::cline) {
    // Cline's sandbox keeps all its state in this folder, its provider settings
    // included, over the user's own folders, and keeps the interactive mode's
    // backend inside the CLI (a background hub would outlive the run with the key).
    const std::string dataDir = state.clineDataDir();
    plan.privateDirs.push_back(dataDir);
    // The key stays in the private settings, out of the environment that
    // Cline hands to every command it runs.
    plan.files.push_back(
        {state.clineProviderSettings(), json::encode(clineProviderSettings(c, request.base), json::Style::Indented)});
    plan.files.push_back({state.clineFeatureFlags(), json::encode(clineFeatureFlags(), json::Style::Indented)});
    overrideEnvironment(plan.environment, "CLINE_SANDBOX", "1");
    overrideEnvironment(plan.environment, "CLINE_SANDBOX_DATA_DIR", dataDir);
    overrideEnvironment(plan.environment, "CLINE_TELEMETRY_DISABLED", "1");
    overrideEnvironment(plan.environment, "CLINE_NO_AUTO_UPDATE", "1");
    plan.arguments = {std::string(kClineRunTimeout)};
  }
  plan.arguments.insert(plan.arguments.end(), request.userArgs.begin(), request.userArgs.end());
  return plan;
}

}  // namespace velnor
