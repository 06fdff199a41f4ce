#pragma once
// The desktop history import: before a desktop application is opened on its
// isolated profile, the user's local history is copied into that profile from
// the application's official one, within a fixed time budget. The official
// profile is only read; nothing that exists in the isolated profile is ever
// replaced. The outcome goes to D/history-import.log (English), never to the
// caller.

#include "base/error.h"
#include "history/history_deadline.h"
#include "history/history_report.h"
#include "store/clients.h"
#include "store/official_homes.h"
#include "store/state_dir.h"

namespace velnor {

// Imports the history of the desktop application `app` from its official
// profile in `official` into its isolated profile `profile` and writes the
// log; an application of no kind imports nothing. Takes at most the 8-second
// budget plus the one piece of work under way when it passes. The caller makes
// sure first that the application is not running on `profile`.
void importDesktopHistory(DesktopApp app, const DesktopProfileDir& profile, const OfficialHomes& official);

// The same under `deadline`. The import holds the profile's import lock
// (history_lock.h) from before it starts until its log is written; while
// another import holds it, this one waits, and gives up without importing or
// writing the log when the deadline passes first.
void runDesktopHistoryImport(DesktopApp app, const DesktopProfileDir& profile, const OfficialHomes& official,
                             HistoryDeadline deadline);

// Rewrites D/history-import.log whole (owner-only, a link in its place
// refused) with a counter line stamped with the current UTC time, an
// "error: ..." line when `error` is set, and the notes, one line each: a line
// feed or carriage return inside a text is written as \n or \r. A failed
// write is ignored.
void writeHistoryLog(const DesktopProfileDir& profile, const HistoryReport& report, const Status& error);

}  // namespace velnor
