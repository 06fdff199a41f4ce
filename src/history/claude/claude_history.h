#pragma once
// The Claude half of the desktop history import: the local Claude Code
// sessions that the official Claude Desktop lists, copied with their
// transcripts into the isolated profile D (~/.velnor/claude/desktop).

#include <cstddef>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/new_file.h"
#include "history/claude/claude_install_id.h"
#include "history/claude/claude_records.h"
#include "history/claude/claude_transcripts.h"
#include "history/history_deadline.h"
#include "history/history_report.h"
#include "store/state_dir.h"

namespace velnor {

// The threads that prepare records ahead of the import: copying transcripts
// is most of an import's work, and two keep two processors busy.
inline constexpr std::size_t kClaudePreparingThreads = 2;

// Imports every official session record of the official Claude Desktop data
// directory, with the transcripts of the official Claude Code directory, newest
// first, into the isolated profile `profile` until the deadline passes. The
// records are prepared on `preparingThreads` threads ahead of the import (none:
// each on the importing thread when its turn comes). The error is set only
// when the import could not start: the install id is unusable or the official
// session directory cannot be listed.
HistoryOutcome importClaudeHistory(const std::string& officialDesktopData, const std::string& officialCodeDir,
                                   const DesktopProfileDir& profile, HistoryDeadline deadline,
                                   std::size_t preparingThreads = kClaudePreparingThreads);

// Where one import writes.
struct ClaudeImportTarget {
  std::string sessionsDir;  // D/Claude-3p/claude-code-sessions/<install id>/<organisation id>
  std::string projectsDir;  // D/code/projects
  ClaudeTenancy tenancy;
};

// A record whose transcripts are copied, written to a new file that is not
// published yet.
struct PreparedClaudeRecord {
  NewFile file;
  std::string target;  // where it is to be published
};

// Prepares one record: its transcripts (and their companion directories) are
// copied, then the rewritten record is written to a new file, to be published
// (publishHistoryCopy) once the copies and the record are on stable storage
// (syncHistoryCopies). None when the record is already there; an error (the
// deadline error among them) when it cannot be imported.
Result<std::optional<PreparedClaudeRecord>> prepareClaudeRecord(ClaudeTranscriptFinder& transcripts,
                                                                const ClaudeImportTarget& target,
                                                                const ClaudeSessionRecord& record,
                                                                const HistoryDeadline& deadline);

}  // namespace velnor
