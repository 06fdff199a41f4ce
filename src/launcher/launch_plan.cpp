#include "launcher/launch_plan.h"

#include <algorithm>
#include <map>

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

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace

const ClientInfo* launchableClient(std::string_view client) {
  const ClientInfo* info = findClient(client);
  return info != nullptr && info->launch != LaunchStyle::none ? info : nullptr;
}

void overrideEnvironment(std::vector<std::string>& environment, std::string_view name,
                         std::string_view value) {
  const std::string prefix = concat({name, "="});
  std::erase_if(environment,
                [&](const std::string& entry) { return entry.starts_with(prefix); });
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
  return {
      "-c", "model_provider=\"velnor\"",
      "-c", "model_providers.velnor.name=\"Velnor\"",
      "-c", concat({"model_providers.velnor.base_url=\"", base, kOpenAIPath, "\""}),
      "-c", "model_providers.velnor.env_key=\"VELNOR_API_KEY\"",
      "-c", "model_providers.velnor.wire_api=\"responses\"",
      "--model", std::string(model),
  };
}

LaunchPlan planLaunch(const LaunchRequest& request) {
  LaunchPlan plan{{}, request.environment};
  const ConnectionRecord& c = request.connection;
  if (request.style == LaunchStyle::aider) {
    overrideEnvironment(plan.environment, "OPENAI_API_BASE", concat({request.base, kOpenAIPath}));
    overrideEnvironment(plan.environment, "OPENAI_API_KEY", c.key);
    plan.arguments = {"--model", concat({"openai/", c.model})};
  } else if (request.style == LaunchStyle::codex) {
    overrideEnvironment(plan.environment, "VELNOR_API_KEY", c.key);
    plan.arguments = codexArguments(request.base, c.model);
  } else if (request.style == LaunchStyle::claudeCode) {
    plan.arguments = {"--settings", request.settingsPath, "--model", c.model};
    if (request.pluginDir) {
      plan.arguments.push_back("--plugin-dir");
      plan.arguments.push_back(*request.pluginDir);
    }
    overrideEnvironment(plan.environment, "ANTHROPIC_BASE_URL", request.base);
    overrideEnvironment(plan.environment, "ANTHROPIC_AUTH_TOKEN", c.key);
    overrideEnvironment(plan.environment, "ANTHROPIC_API_KEY", "");
  }
  plan.arguments.insert(plan.arguments.end(), request.userArgs.begin(), request.userArgs.end());
  return plan;
}

}  // namespace velnor
