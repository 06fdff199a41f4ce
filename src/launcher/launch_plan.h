#pragma once
// What `velnor run` hands to a client: the argument list, the environment and
// the files the client reads (Claude Code's and Qwen Code's settings, the
// Continue CLI's configuration, Pi's models, Cline's provider settings). Pure:
// no file, process or network access, so every decision here is testable on its
// own. The key travels in the child's environment only, never in an argument;
// Cline alone reads it from its private provider settings instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/clients.h"
#include "store/connection_record.h"

namespace velnor {

// The table entry of a client the launcher starts (a row of the client table
// with a launch style), byte for byte; null for any other word. The word is never
// used for anything but this look-up.
const ClientInfo* launchableClient(std::string_view client);

// The refusal for any other word: "запуск поддерживается для " and the
// launchable clients, "claude, codex, … и qwen".
std::string launchRefusal();

// Removes every entry of `environment` that begins with NAME followed by "="
// (an entry for a longer name that merely begins with NAME stays), keeps the rest
// in order and appends NAME=value at the end.
void overrideEnvironment(std::vector<std::string>& environment, std::string_view name, std::string_view value);

// The Claude Code settings file, members in byte order of their names:
// {"apiKeyHelper": "", "env": {ANTHROPIC_API_KEY: "", ANTHROPIC_AUTH_TOKEN: key,
// ANTHROPIC_BASE_URL: base, ANTHROPIC_CUSTOM_HEADERS: "",
// CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY: "1", each CLAUDE_CODE_USE_* provider
// switch: "0"}, "model": model}. A file given with --settings outranks the user's,
// project and local settings and the exported variables, so none of those can
// send the run elsewhere or add a credential of the user's own.
json::Value claudeSettings(const ConnectionRecord& connection, std::string_view base);

// The eleven fixed words that define the provider `velnor` for Codex and pick the model.
std::vector<std::string> codexArguments(std::string_view base, std::string_view model);

// OpenCode's whole configuration, handed over in OPENCODE_CONFIG_CONTENT, which
// outranks the user's global and project files: the one provider `velnor`
// (OpenAI-compatible, at base + "/v1", its key read from VELNOR_API_KEY) with
// the model, the only provider enabled, and `model` and `small_model` both
// "velnor/<model>", so neither the prompt nor the title request goes elsewhere.
json::Value openCodeConfig(std::string_view base, std::string_view model);

// Qwen Code's system settings file (named by QWEN_CODE_SYSTEM_SETTINGS_PATH,
// which outranks the user's and the project's settings): the OpenAI sign-in,
// the model, and one OpenAI provider entry for the model at base + "/v1" whose
// key is read from VELNOR_API_KEY. A user's own provider entry with the same
// model identifier would otherwise win over arguments and environment alike.
// "$version" 4 keeps Qwen Code from rewriting the file (readable by everyone).
json::Value qwenSettings(std::string_view base, std::string_view model);

// Pi's models.json: the one provider `velnor`, OpenAI Chat Completions at
// base + "/v1", with the model. Its `apiKey` names the variable VELNOR_API_KEY,
// so the file holds no key (Pi would run a value beginning with "!" as a command).
json::Value piModels(std::string_view base, std::string_view model);

// Cline's provider settings: the OpenAI-compatible provider, last used, with the
// model, base + "/v1" and the key. Cline reads them from its sandbox folder over
// anything in the environment, and takes a file without `updatedAt` for a
// damaged one that it replaces with its own default.
json::Value clineProviderSettings(const ConnectionRecord& connection, std::string_view base);

// Cline's feature-flag cache, no flags, fresh until far in the future: Cline asks
// its vendor's analytics host for the flags, whatever its telemetry setting,
// unless this cache is fresh.
json::Value clineFeatureFlags();

// Everything the plan depends on, gathered by the caller.
struct LaunchRequest {
  LaunchStyle style = LaunchStyle::none;  // how the client is started (not none)
  ConnectionRecord connection;            // the saved key and model
  std::string base;                       // service base address, without "/v1"
  std::string home;                       // the home directory; the files are named from it
  std::optional<std::string> pluginDir;   // the Claude Code plug-in directory, when it exists
  std::vector<std::string> environment;   // the program's own environment, in order
  std::vector<std::string> userArgs;      // passed on after the fixed arguments, untouched
};

// A file the client reads, written with writePrivate before it starts.
struct LaunchFile {
  std::string path;
  std::string bytes;
  bool operator==(const LaunchFile&) const = default;
};

struct LaunchPlan {
  std::vector<std::string> arguments;    // without argument zero
  std::vector<std::string> environment;  // the child's whole environment
  std::vector<std::string> privateDirs;  // made (or narrowed to) 0700 before the start
  std::vector<LaunchFile> files;         // written before the start, in order
};

// The client's fixed arguments followed by the user's, the environment with the
// client's overrides applied in order, and the folders and files to make first.
LaunchPlan planLaunch(const LaunchRequest& request);

}  // namespace velnor
