#pragma once

#include <map>
#include <string>
#include <vector>

namespace velnor::support {

// The entries that differ between two tree snapshots, by name only ("-" gone,
// "+" new, "~" changed): snapshots hold files too large to print whole.
std::vector<std::string> changedEntries(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after);

}  // namespace velnor::support
