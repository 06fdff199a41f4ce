/*
 * Finds the threads in the official Codex state database that the isolated one lacks, and copies a
 * thread's transcripts and rows across. Listing and indexing are separate passes:
 * officialCodexThreads reads rows through one handle that sees both databases as src and main,
 * while codexRolloutFiles walks the disk and groups transcripts by thread key. importCodexThread
 * takes one listed thread with its files and works in a fixed order: files, history rows, then
 * state rows. The threads row goes last because its presence in main.threads is what keeps a
 * thread off the next listing.
 */
#include "history/codex_threads.h"

#include <sys/stat.h>

#include <cerrno>

#include <re2/re2.h>

#include "base/directory_listing.h"
#include "base/fs.h"
#include "base/system_error.h"
#include "base/path.h"
#include "history/codex_thread_key.h"
#include "history/codex_rollout.h"
#include "history/codex_rows.h"
#include "history/safe_relative.h"

namespace velnor {

namespace {

// Compiled on first use rather than at start, so commands that never import
// pay nothing for it.
const RE2& rolloutNamePattern() {
  // Only the first id is a capture group, so FullMatch with one output string receives it even
  // when the name carries a second id after an underscore.
  static const RE2 pattern(
      R"(^rollout-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-([0-9a-fA-F-]{36})(?:_[0-9a-fA-F-]{36})?\.jsonl$)");
  return pattern;
}

// Equal under simple Unicode case folding. RE2 folds case that way, so the
// rare pair that differs in its bytes is compared by a case-blind pattern.
bool equalFold(const std::string& a, const std::string& b) {
  // Equal bytes are settled before RE2 is involved, so paths that are not valid UTF-8, which RE2
  // refuses as a pattern, can still match themselves.
  if (a == b) return true;
  // QuoteMeta makes the dots and other special characters of a path literal; Quiet keeps a pattern
  // that fails to compile out of the log, and ok() then turns it into "not equal".
  RE2 same("(?i)" + RE2::QuoteMeta(a), RE2::Quiet);
  return same.ok() && RE2::FullMatch(b, same);
}

// Adds the rollout files below `dir` (whose path relative to the official home
// is `relative`) to the index, depth first in name order.
Status indexRolloutTree(const std::string& dir, const std::string& relative, CodexRolloutIndex& index) {
  Result<std::vector<DirectoryEntry>> entries = listDirectory(dir);
  if (!entries.ok()) {
    if (entries.error().is(errNotExist)) return {};  // gone since it was seen
    return entries.error();
  }
  for (const DirectoryEntry& entry : *entries) {
    const std::string entryRelative = relative + "/" + entry.name;
    if (entry.kind == EntryKind::Directory) {
      if (Status s = indexRolloutTree(dir + "/" + entry.name, entryRelative, index); !s.ok()) return s;
      continue;
    }
    if (entry.kind != EntryKind::Regular) continue;
    std::string id;
    if (!RE2::FullMatch(entry.name, rolloutNamePattern(), &id)) continue;
    if (!safeRelative(entryRelative)) continue;
    // One thread can own several transcripts, so paths are appended under its key in the order the
    // walk meets them.
    index[codexThreadKey(id)].push_back(entryRelative);
  }
  return {};
}

constexpr const char* kThreadHistoryTables[] = {
    "thread_history_projection_state", "thread_turns", "thread_items", "thread_realtime_items"};

}  // namespace

std::string plainWindowsPath(std::string_view path) {
  // The UNC forms must be tried first, since they also begin with the shorter prefixes below:
  // \\?\UNC\srv\share becomes \\srv\share, where the shorter prefix would leave UNC\srv\share.
  for (std::string_view unc : {R"(\\?\UNC\)", "//?/UNC/"}) {
    if (path.substr(0, unc.size()) == unc) return R"(\\)" + std::string(path.substr(unc.size()));
  }
  for (std::string_view prefix : {R"(\\?\)", "//?/", R"(/?\)"}) {
    if (path.substr(0, prefix.size()) == prefix) return std::string(path.substr(prefix.size()));
  }
  return std::string(path);
}

Result<std::vector<CodexThread>> officialCodexThreads(CodexDatabase& state) {
  Result<SqliteRows> rows = state.sqlite.query(
      "SELECT s.id, s.model_provider, s.rollout_path FROM src.threads s\n"
      "WHERE s.model_provider IN (?, ?) AND NOT EXISTS (SELECT 1 FROM main.threads m WHERE m.id = s.id)\n"
      "ORDER BY s.updated_at DESC",
      {std::string("openai"), std::string("velnor")});
  if (!rows.ok()) return rows.error();
  std::vector<CodexThread> threads;
  for (;;) {
    Result<bool> more = rows->next();
    if (!more.ok()) return more.error();
    if (!*more) return threads;
    const SqlRow& row = rows->row();
    // One NULL fails the whole listing rather than dropping that row, and it must be caught before
    // the optionals are dereferenced.
    if (!row[0] || !row[1] || !row[2]) return Error("codex: a listed thread has a NULL id, provider or rollout path");
    threads.push_back(CodexThread{*row[0], *row[1], *row[2]});
  }
}

Result<CodexRolloutIndex> codexRolloutFiles(const std::string& officialHome) {
  CodexRolloutIndex index;
  for (const char* root : {"sessions", "archived_sessions"}) {
    const std::string path = joinPath({officialHome, root});
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return systemError("lstat", path, errno);
    }
    if (!S_ISDIR(st.st_mode)) continue;  // a link to a tree is not followed
    if (Status s = indexRolloutTree(path, root, index); !s.ok()) return s.error();
  }
  return index;
}

Status importCodexThread(CodexDatabase& state, CodexDatabase& history, const std::string& officialHome,
                         const std::string& isolatedHome, const std::vector<std::string>& rollouts,
                         const CodexThread& thread, const HistoryDeadline& deadline) {
  std::optional<std::string> relative = relativePath(officialHome, plainWindowsPath(thread.rollout));
  if (!relative || !safeRelative(*relative)) return Error("rollout is outside the Codex home");

  // The stored path has to name one of the indexed files before anything is written, so a thread
  // failing here leaves no files or rows behind.
  bool listed = false;
  for (const std::string& file : rollouts) {
    if (equalFold(*relative, cleanPath(file))) {
      listed = true;
      break;
    }
  }
  if (!listed) return Error("rollout file not found");

  for (const std::string& file : rollouts) {
    if (Status s = deadline.check(); !s.ok()) return s;
    if (Status s = copyCodexRollout(joinPath({officialHome, file}), joinPath({isolatedHome, file})); !s.ok()) {
      return Error::wrap(baseName(file), s.error());
    }
  }

  // These rows go to another database, outside the transaction begun below. If a later step fails
  // they can remain, but the thread is still missing from main.threads and is listed again.
  for (const char* table : kThreadHistoryTables) {
    if (Status s = copyCodexRows(history.sqlite, history.columns, table, "thread_id", thread.id, {}); !s.ok()) {
      return s;
    }
  }

  Result<SqliteTransaction> tx = SqliteTransaction::begin(state.sqlite);
  if (!tx.ok()) return tx.error();
  // The copied row must fit its new home: the project and section fields are given no value, and
  // the path is rebuilt, so sessions/a.jsonl under /iso becomes /iso/sessions/a.jsonl.
  const CodexOverrides threadOverrides = {
      {"project_id", std::nullopt},
      {"thread_section_id", std::nullopt},
      {"section_position", std::nullopt},
      {"section_entered_at_ms", std::nullopt},
      {"rollout_path", joinPath({isolatedHome, *relative})},
      {"model_provider", std::string("velnor")},
  };
  if (Status s = copyCodexRows(*tx, state.columns, "threads", "id", thread.id, threadOverrides); !s.ok()) return s;
  if (Status s = copyCodexRows(*tx, state.columns, "thread_dynamic_tools", "thread_id", thread.id, {}); !s.ok()) {
    return s;
  }
  if (Status s = copyCodexRows(*tx, state.columns, "session_model_ids", "session_id", thread.id, {}); !s.ok()) {
    return s;
  }
  return tx->commit();
}

}  // namespace velnor
