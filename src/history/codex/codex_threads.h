#pragma once
// One Codex thread at a time: listing the official threads still to import,
// indexing the official rollout files, and importing one thread (its rollout
// files, its thread-history rows, then its state rows in one transaction).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_database.h"
#include "history/codex/codex_thread_databases.h"
#include "history/history_deadline.h"

namespace velnor {

// A thread of the official state database to import.
struct CodexThread {
  std::string id;        // as stored
  std::string provider;  // "openai" or "velnor"
  std::string rollout;   // the stored path of its rollout transcript
};

// The official threads of provider "openai" or "velnor" that the isolated
// state database does not hold, newest update first.
Result<std::vector<CodexThread>> officialCodexThreads(CodexDatabase& state);

// Thread id in lower case -> its rollout files, relative to the official home,
// as the walk of "sessions" and then "archived_sessions" met them.
using CodexRolloutIndex = std::map<std::string, std::vector<std::string>>;

// Walks the two rollout trees of the official home (links not followed, a
// missing tree passed over) and indexes every regular file named like a
// rollout transcript by the thread id in its name.
Result<CodexRolloutIndex> codexRolloutFiles(const std::string& officialHome);

// Imports one thread: every rollout file of `rollouts` copied (the deadline
// checked before each), its thread-history rows and its rows of
// `threadDatabases` (its goal) copied, then its state rows
// copied in one transaction, which is what marks the thread as present. Fails
// with "rollout is outside the Codex home", "rollout file not found", a file's
// base name and its copy error, an SQLite error, or the deadline error.
Status importCodexThread(CodexDatabase& state, CodexDatabase& history, CodexThreadDatabases& threadDatabases,
                         const std::string& officialHome,
                         const std::string& isolatedHome, const std::vector<std::string>& rollouts,
                         const CodexThread& thread, const HistoryDeadline& deadline);

// The thread id in a rollout file's name, when the whole name matches
// "^rollout-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-([0-9a-fA-F-]{36})(?:_[0-9a-fA-F-]{36})?\.jsonl$"
// (\d an ASCII digit): the first 36-character id.
std::optional<std::string> codexRolloutThreadId(std::string_view name);

// `path` without a Windows extended-length prefix ("\\?\", "//?/", "/?\", and
// their UNC forms, which keep a leading "\\").
std::string plainWindowsPath(std::string_view path);

}  // namespace velnor
