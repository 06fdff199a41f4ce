#include "history/desktop_history.h"

#include <ctime>
#include <optional>
#include <string_view>

#include "history/claude/claude_history.h"
#include "history/codex/codex_history.h"
#include "history/history_lock.h"
#include "store/private_file.h"

namespace velnor {

namespace {

// The current time as RFC 3339 in UTC to whole seconds, e.g. 2025-06-01T09:30:00Z.
std::string utcTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// `text` on one line of the log: a line feed or carriage return that a value
// carries (a thread id, a file name, an error joining two texts) is written as
// \n or \r, so that every note is one line and no value can forge another.
std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void importDesktopHistory(DesktopApp app, const DesktopProfileDir& profile, const OfficialHomes& official) {
  runDesktopHistoryImport(app, profile, official, HistoryDeadline::after(HistoryDeadline::kImportBudget));
}

void runDesktopHistoryImport(DesktopApp app, const DesktopProfileDir& profile, const OfficialHomes& official,
                             HistoryDeadline deadline) {
  if (app == DesktopApp::none) return;
  // Two imports of one profile at once would count each other's work and
  // overwrite each other's log. The later one waits for the earlier to finish,
  // as a user opening the application twice expects it to open once the
  // history is in place, and then finds that history present. If the earlier
  // one still runs when the deadline passes, the later one leaves the profile
  // and the log to it.
  Result<std::optional<HistoryImportLock>> lock = HistoryImportLock::take(profile.historyImportLock(), deadline);
  if (lock.ok() && !lock->has_value()) return;

  HistoryOutcome outcome;
  switch (app) {
    case DesktopApp::claudeDesktop:
      outcome = importClaudeHistory(official.claudeDesktopData, official.claudeCodeDir, profile, deadline);
      break;
    case DesktopApp::codexDesktop:
      outcome = importCodexHistory(official.codexHome, profile.codexDesktopHome(), profile.historyImported(), deadline);
      break;
    case DesktopApp::none:
      return;
  }
  // Without the lock the import is still safe (nothing is ever overwritten);
  // only the log may then be another import's.
  if (!lock.ok()) outcome.report.note("history import lock: %v", lock.error());
  writeHistoryLog(profile, outcome.report, outcome.error);
}

void writeHistoryLog(const DesktopProfileDir& profile, const HistoryReport& report, const Status& error) {
  std::string log =
      formatHistoryNote("%s imported=%d existing=%d skipped=%d deferred=%d\n",
                        {utcTimestamp(), report.imported, report.existing, report.skipped, report.deferred});
  if (!error.ok()) log += "error: " + oneLine(error.error().text()) + "\n";
  for (const std::string& note : report.notes) {
    log += oneLine(note);
    log += '\n';
  }
  // The log is a convenience: an import whose log cannot be written still counts.
  (void)writePrivate(profile.historyLog(), log);
}

}  // namespace velnor
