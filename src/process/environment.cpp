/*
 * Wraps the base environment helpers, turning an unset PATH into an empty string, which
 * findExecutable never searches.
 */
#include "process/environment.h"

#include "base/environment.h"

namespace velnor {

std::vector<std::string> currentEnvironment() { return environmentEntries(); }

std::string searchPath() { return environmentVariable("PATH").value_or(std::string()); }

}  // namespace velnor
