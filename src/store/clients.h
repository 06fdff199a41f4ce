#pragma once
// The one table of clients: everything the program knows about each coding tool
// it connects. Every other place asks this table instead of comparing names.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// How `velnor run` starts a client.
enum class LaunchStyle {
  none,         // not started by the program
  claudeCode,   // a settings file, --settings and --model=<model>, the Anthropic variables
  codex,        // -c overrides that define the provider, the key in VELNOR_API_KEY
  aider,        // the OpenAI variables and an "openai/" model name
  openCode,     // a whole configuration in OPENCODE_CONFIG_CONTENT, --model=velnor/<model>
  qwenCode,     // a system settings file that names the provider, the OpenAI variables
  continueCli,  // cn --config with a copy of the managed profile that reads the key from
                // the environment, and a private Continue home
  copilotCli,   // its own-provider variables, the others that outrank them emptied, offline
  pi,           // a private agent folder whose models.json names the provider, --provider and --model
  cline,        // a private sandbox folder whose provider settings hold the key
};

// The desktop application of a client, opened on an isolated profile.
enum class DesktopApp {
  none,
  claudeDesktop,  // a gateway configuration library; its catalogue lists the models
  codexDesktop,   // a config.toml in its Codex home
};

struct ClientInfo {
  std::string_view id{};                       // the client identifier: paths, routes and records use it
  std::string_view displayName{};              // shown to the user
  std::vector<std::string> preferredModels{};  // for the desktop application, most preferred first
  // How `velnor run` starts it. A client with a managed profile may also be
  // launched: the profile serves its editor extension, the launch its terminal
  // client, from the same saved connection.
  LaunchStyle launch = LaunchStyle::none;
  std::string_view executable{};  // looked up on PATH when launched
  // What `velnor run` starts, as the user would install it, when that is not the
  // client the display name names (the Continue CLI, not the editor extension);
  // empty: the display name.
  std::string_view launchedName{};
  bool claudeModelsOnly = false;  // its catalogue keeps only Claude models
  // A launch refuses an empty saved model: named none, the client would pick
  // one of its own, from whichever provider it finds a key for.
  bool modelRequired = false;
  bool managedProfile = false;               // a save installs the managed Continue profile
  DesktopApp desktopApp = DesktopApp::none;  // the desktop application the program opens
  bool listedInStatus = true;                // `velnor status` reports it
  std::string_view saveRefusal{};            // when not empty, a save is refused with this text
};

// Every client, in the order status lists them: claude, codex, aider, continue,
// opencode, qwen, copilot, pi, cline, gemini.
std::span<const ClientInfo> clientTable();

// The row whose identifier equals `client` byte for byte; null for any other word.
const ClientInfo* findClient(std::string_view client);

// The identifiers of the clients `velnor run` starts, in table order.
std::vector<std::string_view> launchableClients();

// The identifiers of the clients a connection can be saved for (those status
// lists), in table order: the setup page's choices.
std::vector<std::string_view> listedClients();

// True when `client` is an identifier of the table (byte for byte).
bool knownClient(std::string_view client);

// The display name of `client`, or nothing when it is not in the table.
std::optional<std::string> displayName(std::string_view client);

// The name of what `velnor run` starts for `client`: its launchedName, else its
// display name.
std::string_view launchedName(const ClientInfo& client);

// The preferred models of `client`, most preferred first; empty for clients
// without a desktop application and for unknown words.
const std::vector<std::string>& preferredModels(std::string_view client);

}  // namespace velnor
