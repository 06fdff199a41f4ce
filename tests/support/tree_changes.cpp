/*
 * Compares two maps in two passes: the first finds names gone or changed, the second names only in
 * `after`, so additions come last and each pass reports in name order.
 */
#include "support/tree_changes.h"

namespace velnor::support {

std::vector<std::string> changedEntries(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, value] : before) {
    auto it = after.find(name);
    if (it == after.end()) names.push_back("-" + name);
    else if (it->second != value) names.push_back("~" + name);
  }
  for (const auto& [name, value] : after) {
    if (!before.count(name)) names.push_back("+" + name);
  }
  return names;
}

}  // namespace velnor::support
