#pragma once
// The program's environment as the system holds it (environment_posix.cpp,
// environment_windows.cpp), read where a command starts. Texts are UTF-8 on
// every system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velnor {

// The value of the variable `name`; nothing when it is unset. On Windows
// names match without regard to letter case, as the system matches them.
std::optional<std::string> environmentVariable(std::string_view name);

// NAME=value entries in the order the system reports them.
std::vector<std::string> environmentEntries();

// Whether the system matches variable names without regard to letter case
// (Windows), so that a variable set for a child must replace an entry whose
// name differs from it in case only.
bool environmentNamesIgnoreCase();

// The program's working folder (on Windows with "/" between its elements).
Result<std::string> workingDirectory();

// The user's home folder, the one the clients themselves use: HOME on POSIX;
// on Windows the user profile folder (USERPROFILE, else the system's own
// record of it), with "/" between its elements. Nothing when there is none.
std::optional<std::string> homeDirectory();

}  // namespace velnor
