/*
 * Settles where the official profiles lie: officialHomesFromEnvironment reads the variables and
 * officialHomes picks each path from its arguments alone, so the choice can be tried without
 * touching the environment.
 */
#include "store/official_homes.h"

#include <cstdlib>

#include "base/path.h"

namespace velnor {

namespace {

// Null is ruled out before the first character is read; an empty string fails on its terminator.
bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

OfficialHomes officialHomes(const std::string& home, const char* claudeConfigDir, const char* codexHome) {
  OfficialHomes homes;
  homes.claudeDesktopData = joinPath({home, "Library", "Application Support", "Claude"});
  homes.claudeCodeDir = absolute(claudeConfigDir) ? std::string(claudeConfigDir) : joinPath({home, ".claude"});
  homes.codexHome = absolute(codexHome) ? std::string(codexHome) : joinPath({home, ".codex"});
  return homes;
}

OfficialHomes officialHomesFromEnvironment(const StateDir& state) {
  return officialHomes(state.home(), std::getenv("CLAUDE_CONFIG_DIR"), std::getenv("CODEX_HOME"));
}

}  // namespace velnor
