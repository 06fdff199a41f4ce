#pragma once
// The Codex half of the desktop history import: threads of the official Codex
// home copied into the isolated Codex home of Codex Desktop.

#include <string>

#include "history/history_deadline.h"
#include "history/history_report.h"

namespace velnor {

// Copies the threads of `officialHome` that `isolatedHome` does not hold yet,
// newest first, until the deadline passes.
HistoryOutcome importCodexHistory(const std::string& officialHome, const std::string& isolatedHome,
                                  HistoryDeadline deadline);

}  // namespace velnor
