/*
 * Turns a home directory into the paths of the program's records. A StateDir is built from $HOME
 * or from a given home, and derives its root once, in the constructor. Its methods append fixed
 * names, or a client identifier, to that root. desktopProfile() passes one such path on to a
 * DesktopProfileDir, which builds its own paths the same way.
 */
#include "store/state_dir.h"

#include <cstdlib>

#include "base/path.h"

namespace velnor {

const Sentinel errHomeUnset{"$HOME не задан"};

// The null test must come first, since getenv returns null for an unset variable and reading
// through it would be undefined.
Result<StateDir> StateDir::fromEnvironment() {
  const char* value = std::getenv("HOME");
  if (value == nullptr || *value == '\0') return Error(errHomeUnset);
  return StateDir(value);
}

// root_ reads the member home_, as the parameter has been moved from by then. This relies on home_
// being declared before root_. A home of /home/u gives the root /home/u/.velnor.
StateDir::StateDir(std::string home) : home_(std::move(home)), root_(joinPath({home_, ".velnor"})) {}

// The identifier "desktop" would give the same path as desktopKeyRecord().
std::string StateDir::connectionRecord(std::string_view client) const {
  return joinPath({root_, client, "connection.json"});
}

std::string StateDir::desktopKeyRecord() const { return joinPath({root_, "desktop", "connection.json"}); }

std::string StateDir::launcherSettings(std::string_view client) const {
  return joinPath({root_, client, "settings.json"});
}

std::string StateDir::claudePluginDir() const { return joinPath({root_, "plugins", "claude"}); }

// The result holds its own path string, so it may outlive this StateDir.
DesktopProfileDir StateDir::desktopProfile(std::string_view client) const {
  return DesktopProfileDir(joinPath({root_, client, "desktop"}));
}

std::string StateDir::claudeDesktopImport() const { return joinPath({root_, "claude", "Velnor.json"}); }

std::string DesktopProfileDir::claudeDesktopAppData() const { return joinPath({dir_, "Claude-3p"}); }

// Repeats the folder name used in claudeDesktopAppData(); change both together.
std::string DesktopProfileDir::claudeConfigLibrary() const { return joinPath({dir_, "Claude-3p", "configLibrary"}); }

std::string DesktopProfileDir::claudeDesktopCodeData() const { return joinPath({dir_, "code"}); }

std::string DesktopProfileDir::codexDesktopHome() const { return joinPath({dir_, "codex-home"}); }

std::string DesktopProfileDir::codexDesktopConfig() const { return joinPath({dir_, "codex-home", "config.toml"}); }

std::string DesktopProfileDir::codexDesktopAppData() const { return joinPath({dir_, "app-data"}); }

std::string DesktopProfileDir::historyLog() const { return joinPath({dir_, "history-import.log"}); }
std::string DesktopProfileDir::historyImported() const { return joinPath({dir_, "history-imported"}); }
std::string DesktopProfileDir::historyImportLock() const { return joinPath({dir_, "history-import.lock"}); }

// Starts from home_, not root_, because this profile lies outside the state directory.
std::string StateDir::continueProfile() const { return joinPath({home_, ".continue", "config.yaml"}); }

std::string StateDir::continueOriginal() const { return joinPath({root_, "continue", "original.yaml"}); }

std::string StateDir::continueGenerated() const { return joinPath({root_, "continue", "generated.yaml"}); }

std::string StateDir::continueCliConfig() const { return joinPath({root_, "continue", "cn-config.yaml"}); }

std::string StateDir::continueCliHome() const { return joinPath({root_, "continue", "cn-home"}); }

std::string StateDir::piAgentDir() const { return joinPath({root_, "pi", "agent"}); }

std::string StateDir::piModels() const { return joinPath({root_, "pi", "agent", "models.json"}); }

std::string StateDir::clineDataDir() const { return joinPath({root_, "cline", "data"}); }

// Must stay below clineDataDir(), whose components are spelled out again here.
std::string StateDir::clineProviderSettings() const {
  return joinPath({root_, "cline", "data", "settings", "providers.json"});
}

std::string StateDir::clineFeatureFlags() const {
  return joinPath({root_, "cline", "data", "cache", "feature-flags.json"});
}

}  // namespace velnor
