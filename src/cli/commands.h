#pragma once
// The command words and their handlers, looked up in one table.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "desktop/desktop_action.h"
#include "store/state_dir.h"

namespace velnor {

// Runs the command named by words[0] (all argument words after the program name;
// empty means the wizard). Normal output goes to standard output; the error, if
// any, is returned for `must`.
Status runCommand(const std::vector<std::string>& words);

// The usage text printed by `help`.
std::string_view usageText();

// The line printed by `version`.
std::string versionLine();

// The status lines, one per client that status lists, read from the connection records.
std::string statusLines(const StateDir& state);

// `velnor desktop ACTION CLIENT` with the words after "desktop".
struct DesktopCommand {
  DesktopAction action;
  std::string client;
};
Result<DesktopCommand> parseDesktopCommand(const std::vector<std::string>& words);

}  // namespace velnor
