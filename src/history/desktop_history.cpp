#include "history/desktop_history.h"

#include <ctime>

#include "store/private_file.h"
#include "store/state_dir.h"
#include "history/claude/claude_history.h"
#include "history/codex/codex_history.h"
#include "process/profile_running.h"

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

HistoryOutcome importClaude(const std::string& desktopDir, HistoryDeadline deadline) {
  auto official = defaultClaudeOfficialPaths();
  if (!official.ok()) return {{}, official.error()};
  return importClaudeHistory(official->desktopData, official->codeDir, desktopDir, deadline);
}

}  // namespace

void importDesktopHistory(std::string_view client, const std::string& desktopDir) {
  if (desktopProfileRunning(client, desktopDir)) return;
  runDesktopHistoryImport(client, desktopDir, HistoryDeadline::after(HistoryDeadline::kImportBudget));
}

void runDesktopHistoryImport(std::string_view client, const std::string& desktopDir, HistoryDeadline deadline) {
  const DesktopProfileDir profile(desktopDir);
  HistoryOutcome outcome = client == "claude"
                               ? importClaude(desktopDir, deadline)
                               : importCodexHistory(defaultCodexOfficialHome(), profile.codexDesktopHome(),
                                                    profile.historyImported(), deadline);
  writeHistoryLog(desktopDir, outcome.report, outcome.error);
}

void writeHistoryLog(const std::string& desktopDir, const HistoryReport& report, const Status& error) {
  std::string log = formatHistoryNote("%s imported=%d existing=%d skipped=%d deferred=%d\n",
                                      {utcTimestamp(), report.imported, report.existing, report.skipped,
                                       report.deferred});
  if (!error.ok()) log += "error: " + error.error().text() + "\n";
  for (const std::string& note : report.notes) {
    log += note;
    log += '\n';
  }
  // The log is a convenience: an import whose log cannot be written still counts.
  (void)writePrivate(DesktopProfileDir(desktopDir).historyLog(), log);
}

}  // namespace velnor
