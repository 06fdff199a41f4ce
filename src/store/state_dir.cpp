#include "store/state_dir.h"

#include <cstdlib>

#include "base/path.h"

namespace velnor {

const Sentinel errHomeUnset{"$HOME не задан"};

Result<StateDir> StateDir::fromEnvironment() {
  const char* value = std::getenv("HOME");
  if (value == nullptr || *value == '\0') return Error(errHomeUnset);
  return StateDir(value);
}

StateDir::StateDir(std::string home) : home_(std::move(home)), root_(joinPath({home_, ".velnor"})) {}

std::string StateDir::connectionRecord(std::string_view client) const {
  return joinPath({root_, client, "connection.json"});
}

std::string StateDir::desktopKeyRecord() const { return joinPath({root_, "desktop", "connection.json"}); }

std::string StateDir::launcherSettings(std::string_view client) const {
  return joinPath({root_, client, "settings.json"});
}

std::string StateDir::claudePluginDir() const { return joinPath({root_, "plugins", "claude"}); }

std::string StateDir::continueProfile() const { return joinPath({home_, ".continue", "config.yaml"}); }

std::string StateDir::continueOriginal() const { return joinPath({root_, "continue", "original.yaml"}); }

std::string StateDir::continueGenerated() const { return joinPath({root_, "continue", "generated.yaml"}); }

}  // namespace velnor
