#pragma once
// Every file the program keeps: the state directory ~/.velnor and the one file it
// manages outside it, Continue's profile. No other file joins these paths by hand.

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace velnor {

// The isolated profile directory D of a desktop application,
// ~/.velnor/<client>/desktop, and the places in it. The applications are opened
// on it; the configurations, the imported history and its log are written into it.
class DesktopProfileDir {
 public:
  explicit DesktopProfileDir(std::string dir) : dir_(std::move(dir)) {}

  const std::string& dir() const { return dir_; }

  // D/Claude-3p: Claude Desktop's Chromium user-data directory.
  std::string claudeDesktopAppData() const;
  // D/Claude-3p/configLibrary: Claude Desktop's gateway configuration library.
  std::string claudeConfigLibrary() const;
  // D/code: Claude Desktop's CLAUDE_CONFIG_DIR.
  std::string claudeDesktopCodeData() const;
  // D/codex-home: Codex Desktop's CODEX_HOME.
  std::string codexDesktopHome() const;
  // D/codex-home/config.toml: Codex Desktop's configuration.
  std::string codexDesktopConfig() const;
  // D/app-data: Codex Desktop's Chromium user-data directory.
  std::string codexDesktopAppData() const;
  // D/history-import.log: the outcome of the last history import.
  std::string historyLog() const;
  // D/history-imported: the ids of the sessions or threads the history import
  // has brought into this profile, which it does not bring again.
  std::string historyImported() const;
  // D/history-import.lock: held by the history import running on this profile.
  std::string historyImportLock() const;

 private:
  std::string dir_;
};

// HOME is unset or empty: nothing under the home directory can be found.
extern const Sentinel errHomeUnset;

class StateDir {
 public:
  // The state directory of the home directory named by $HOME; an errHomeUnset
  // error when HOME is unset or empty.
  static Result<StateDir> fromEnvironment();

  // The state directory of `home` (tests use temporary homes).
  explicit StateDir(std::string home);

  const std::string& home() const { return home_; }

  // ~/.velnor
  const std::string& root() const { return root_; }

  // ~/.velnor/<client>/connection.json. Pass only identifiers of the client table.
  std::string connectionRecord(std::string_view client) const;

  // ~/.velnor/desktop/connection.json: the desktop key record.
  std::string desktopKeyRecord() const;

  // ~/.velnor/<client>/settings.json: settings the launcher hands to Claude Code
  // (`claude`) and to Qwen Code (`qwen`).
  std::string launcherSettings(std::string_view client) const;

  // ~/.velnor/plugins/claude: the user's optional Claude Code plug-in directory.
  std::string claudePluginDir() const;

  // ~/.velnor/<client>/desktop: the isolated desktop profile of `claude` or `codex`.
  DesktopProfileDir desktopProfile(std::string_view client) const;

  // ~/.velnor/claude/Velnor.json: Claude Desktop's gateway configuration, to import by hand.
  std::string claudeDesktopImport() const;

  // ~/.continue/config.yaml: Continue's own profile.
  std::string continueProfile() const;
  // ~/.velnor/continue/original.yaml: the user's profile kept aside.
  std::string continueOriginal() const;
  // ~/.velnor/continue/generated.yaml: a copy of the managed profile as written.
  std::string continueGenerated() const;
  // ~/.velnor/continue/cn-config.yaml: the configuration the launcher hands to
  // the Continue CLI (the managed profile with the key left to the environment).
  std::string continueCliConfig() const;
  // ~/.velnor/continue/cn-home: the Continue CLI's own folder while the launcher
  // runs it (kept 0700: the CLI writes its logs there, the key among them).
  std::string continueCliHome() const;

  // ~/.velnor/pi/agent: Pi's agent folder while the launcher runs it (0700), in
  // place of the user's ~/.pi/agent, and its models.json, which names the provider.
  std::string piAgentDir() const;
  std::string piModels() const;

  // ~/.velnor/cline/data: Cline's sandbox folder while the launcher runs it
  // (0700), where Cline keeps all its state. Its provider settings hold the key;
  // its feature-flag cache keeps Cline from asking its vendor for the flags.
  std::string clineDataDir() const;
  std::string clineProviderSettings() const;
  std::string clineFeatureFlags() const;

 private:
  std::string home_;
  std::string root_;
};

}  // namespace velnor
