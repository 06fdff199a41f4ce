#pragma once
// The official profiles of the desktop applications, which the history import
// reads: found from the home directory and two variables of the environment,
// once, where a command starts, and passed down from there.

#include <string>

#include "store/state_dir.h"

namespace velnor {

struct OfficialHomes {
  std::string claudeDesktopData;  // <home>/Library/Application Support/Claude
  std::string claudeCodeDir;      // CLAUDE_CONFIG_DIR when set and absolute, else <home>/.claude
  std::string codexHome;          // CODEX_HOME when set and absolute, else <home>/.codex
};

// The official homes of `home`, given the values of CLAUDE_CONFIG_DIR and
// CODEX_HOME (null when unset). A value that is empty or relative is passed over.
OfficialHomes officialHomes(const std::string& home, const char* claudeConfigDir, const char* codexHome);

// officialHomes of the state directory's home with this process's CLAUDE_CONFIG_DIR
// and CODEX_HOME.
OfficialHomes officialHomesFromEnvironment(const StateDir& state);

}  // namespace velnor
