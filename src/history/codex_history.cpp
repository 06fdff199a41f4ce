// PLACEHOLDER until the Codex importer lands (branch issue-12 replaces this
// whole file): the frame already calls these two functions for `codex`.
#include "history/codex_history.h"

#include <cstdlib>

#include "base/path.h"

namespace velnor {

std::string defaultCodexOfficialHome() {
  const char* codexHome = std::getenv("CODEX_HOME");
  if (codexHome != nullptr && codexHome[0] == '/') return codexHome;
  const char* home = std::getenv("HOME");
  return joinPath({home != nullptr ? home : "", ".codex"});
}

HistoryOutcome importCodexHistory(const std::string&, const std::string&, HistoryDeadline) {
  return {};
}

}  // namespace velnor
