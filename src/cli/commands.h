#pragma once
// The command words and their handlers, looked up in one table.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velnor {

// Runs the command named by words[0] (all argument words after the program name;
// empty means the wizard). Normal output goes to standard output; the error, if
// any, is returned for `must`.
Status runCommand(const std::vector<std::string>& words);

// The usage text printed by `help`.
std::string_view usageText();

// The line printed by `version`.
std::string versionLine();

// The four status lines, read from the connection records.
std::string statusLines();

}  // namespace velnor
