#include "history/desktop_history.h"

#include <ctime>

#include "history/claude/claude_history.h"
#include "history/codex/codex_history.h"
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

}  // namespace

void importDesktopHistory(DesktopApp app, const DesktopProfileDir& profile, const OfficialHomes& official) {
  runDesktopHistoryImport(app, profile, official, HistoryDeadline::after(HistoryDeadline::kImportBudget));
}

void runDesktopHistoryImport(DesktopApp app, const DesktopProfileDir& profile, const OfficialHomes& official,
                             HistoryDeadline deadline) {
  HistoryOutcome outcome;
  switch (app) {
    case DesktopApp::claudeDesktop:
      outcome = importClaudeHistory(official.claudeDesktopData, official.claudeCodeDir, profile, deadline);
      break;
    case DesktopApp::codexDesktop:
      outcome = importCodexHistory(official.codexHome, profile.codexDesktopHome(), profile.historyImported(),
                                   deadline);
      break;
    case DesktopApp::none:
      return;
  }
  writeHistoryLog(profile, outcome.report, outcome.error);
}

void writeHistoryLog(const DesktopProfileDir& profile, const HistoryReport& report, const Status& error) {
  std::string log = formatHistoryNote("%s imported=%d existing=%d skipped=%d deferred=%d\n",
                                      {utcTimestamp(), report.imported, report.existing, report.skipped,
                                       report.deferred});
  if (!error.ok()) log += "error: " + error.error().text() + "\n";
  for (const std::string& note : report.notes) {
    log += note;
    log += '\n';
  }
  // The log is a convenience: an import whose log cannot be written still counts.
  (void)writePrivate(profile.historyLog(), log);
}

}  // namespace velnor
