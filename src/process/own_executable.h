#pragma once
// The path of the running program's executable file, as the desktop applications
// are told to run it for the key.

#include <string>

#include "base/error.h"

namespace velnor {

// The absolute path of the running executable as the operating system reports it;
// symbolic links in it are not resolved. A relative report is joined to the
// working directory (the program never changes it, so it is the one it started
// in), without a leading "./". Errors: "cannot find executable path" when the
// system reports none; the working directory's error when it cannot be found.
Result<std::string> ownExecutablePath();

// The platform's own report of the running executable (own_executable_posix.cpp,
// own_executable_macos.cpp, own_executable_windows.cpp); empty when it has none.
std::string reportedExecutablePath();

}  // namespace velnor
