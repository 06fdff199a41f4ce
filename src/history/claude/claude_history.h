#pragma once
// The Claude half of the desktop history import: the local Claude Code
// sessions that the official Claude Desktop lists, copied with their
// transcripts into the isolated profile D (~/.velnor/claude/desktop).

#include <string>

#include "base/error.h"
#include "history/claude/claude_install_id.h"
#include "history/claude/claude_records.h"
#include "history/claude/claude_transcripts.h"
#include "history/history_deadline.h"
#include "history/history_report.h"
#include "store/state_dir.h"

namespace velnor {

// Imports every official session record of the official Claude Desktop data
// directory, with the transcripts of the official Claude Code directory, newest
// first, into the isolated profile `profile` until the deadline passes. The error is set only when
// the import could not start: the install id is unusable or the official
// session directory cannot be listed.
HistoryOutcome importClaudeHistory(const std::string& officialDesktopData, const std::string& officialCodeDir,
                                   const DesktopProfileDir& profile, HistoryDeadline deadline);

// Where one import writes.
struct ClaudeImportTarget {
  std::string sessionsDir;  // D/Claude-3p/claude-code-sessions/<install id>/<organisation id>
  std::string projectsDir;  // D/code/projects
  ClaudeTenancy tenancy;
};

// Imports one record: its transcripts (and their companion directories) first,
// then the rewritten record itself, published by hard link. True when the
// record was written, false when it was already there; an error (the deadline
// error among them) when it was not imported.
Result<bool> importClaudeRecord(ClaudeTranscriptFinder& transcripts, const ClaudeImportTarget& target,
                                const ClaudeSessionRecord& record, const HistoryDeadline& deadline);

}  // namespace velnor
