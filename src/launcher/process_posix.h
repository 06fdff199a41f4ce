#pragma once
// Starting a client as a child process and waiting for it (POSIX).

#include <string>
#include <vector>

#include "base/error.h"

namespace velnor {

// The program's own environment, NAME=value entries in the order the platform
// reports them.
std::vector<std::string> currentEnvironment();

// Starts the executable at `path` directly (no shell): argument zero is `path`,
// followed by `args`; the environment is exactly `environment`. The child shares
// the program's three standard streams and its process group, and nothing about
// signals is changed. Blocks until the child ends.
// Errors: the system's error when the child cannot be started; "exit status N"
// for a non-zero exit; "signal: NAME" when a signal ended it.
Status runAndWait(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment);

}  // namespace velnor
