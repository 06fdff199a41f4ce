#pragma once
// What `velnor run` hands to a client: the argument list, the environment and,
// for Claude Code, the settings file. Pure: no file, process or network access,
// so every decision here is testable on its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/clients.h"
#include "store/connection_record.h"

namespace velnor {

// The table entry of a client the launcher starts, named exactly "claude",
// "codex" or "aider", byte for byte; null for any other word. The word is never
// used for anything but this look-up.
const ClientInfo* launchableClient(std::string_view client);

// Removes every entry of `environment` that begins with NAME followed by "="
// (an entry for a longer name that merely begins with NAME stays), keeps the rest
// in order and appends NAME=value at the end.
void overrideEnvironment(std::vector<std::string>& environment, std::string_view name,
                         std::string_view value);

// The Claude Code settings file, members in byte order of their names:
// {"apiKeyHelper": "", "env": {ANTHROPIC_API_KEY: "", ANTHROPIC_AUTH_TOKEN: key,
// ANTHROPIC_BASE_URL: base, ANTHROPIC_CUSTOM_HEADERS: "",
// CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY: "1", each CLAUDE_CODE_USE_* provider
// switch: "0"}, "model": model}. A file given with --settings outranks the user's,
// project and local settings and the exported variables, so none of those can
// send the run elsewhere or add a credential of the user's own.
json::Value claudeSettings(const ConnectionRecord& connection, std::string_view base);

// The twelve fixed words that define the provider `velnor` for Codex and pick the model.
std::vector<std::string> codexArguments(std::string_view base, std::string_view model);

// Everything the plan depends on, gathered by the caller.
struct LaunchRequest {
  LaunchStyle style = LaunchStyle::none;  // how the client is started (not none)
  ConnectionRecord connection;           // the saved key and model
  std::string base;                      // service base address, without "/v1"
  std::string settingsPath;              // the Claude Code settings file (claude only)
  std::optional<std::string> pluginDir;  // the Claude Code plug-in directory, when it exists
  std::vector<std::string> environment;  // the program's own environment, in order
  std::vector<std::string> userArgs;     // passed on after the fixed arguments, untouched
};

struct LaunchPlan {
  std::vector<std::string> arguments;    // without argument zero
  std::vector<std::string> environment;  // the child's whole environment
};

// The client's fixed arguments followed by the user's, and the environment with
// the client's overrides applied in order.
LaunchPlan planLaunch(const LaunchRequest& request);

}  // namespace velnor
