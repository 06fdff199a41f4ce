#pragma once
// The desktop history import: before a desktop application is opened on its
// isolated profile, the user's local history is copied into that profile from
// the application's official one, within a fixed time budget. The official
// profile is only read; nothing that exists in the isolated profile is ever
// replaced. The outcome goes to D/history-import.log (English), never to the
// caller.

#include <string>
#include <string_view>

#include "base/error.h"
#include "history/history_deadline.h"
#include "history/history_report.h"

namespace velnor {

// Imports the history of `client` ("claude", or in practice "codex" for any
// other word) into the desktop profile directory `desktopDir` and writes the
// log, unless the application is running on that profile: then nothing is
// done and the previous log stays. Takes at most the 8-second budget plus the
// one piece of work under way when it passes.
void importDesktopHistory(std::string_view client, const std::string& desktopDir);

// The import itself, without the running-profile test, under `deadline`.
void runDesktopHistoryImport(std::string_view client, const std::string& desktopDir, HistoryDeadline deadline);

// Rewrites D/history-import.log whole (owner-only, a link in its place
// refused) with a counter line stamped with the current UTC time, an
// "error: ..." line when `error` is set, and the notes. A failed write is
// ignored.
void writeHistoryLog(const std::string& desktopDir, const HistoryReport& report, const Status& error);

}  // namespace velnor
