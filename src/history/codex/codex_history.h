#pragma once
// The Codex half of the desktop history import: threads of the official Codex
// home copied into the isolated Codex home of Codex Desktop.

#include <string>

#include "history/history_deadline.h"
#include "history/history_report.h"

namespace velnor {

// The official Codex home: CODEX_HOME when it is set and absolute, otherwise
// ~/.codex; empty when HOME is unset too.
std::string defaultCodexOfficialHome();

// Copies the threads of `officialHome` that `isolatedHome` does not hold yet,
// newest first, until the deadline passes. `importedIds` is the profile's
// memory of the threads it has imported (ImportedHistoryIds): a remembered
// thread is not imported again, even when the user deleted it.
HistoryOutcome importCodexHistory(const std::string& officialHome, const std::string& isolatedHome,
                                  const std::string& importedIds, HistoryDeadline deadline);

}  // namespace velnor
