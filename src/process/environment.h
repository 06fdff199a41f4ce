#pragma once
// The program's own environment, as handed to the programs it starts.

#include <string>
#include <vector>

namespace velnor {

// NAME=value entries in the order the platform reports them.
std::vector<std::string> currentEnvironment();

// The value of PATH; empty when it is unset.
std::string searchPath();

}  // namespace velnor
