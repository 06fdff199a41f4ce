#include "history/codex/codex_threads.h"

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include "base/directory_listing.h"
#include "base/file_faults.h"
#include "base/fs.h"
#include "base/system_error.h"
#include "base/path.h"
#include "base/utf8.h"
#include "history/codex/codex_thread_key.h"
#include "history/codex/codex_rollout.h"
#include "history/codex/codex_organisation.h"
#include "history/codex/codex_rows.h"
#include "history/safe_relative.h"

namespace velnor {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdCharacter(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-'; }

bool allOf(std::string_view s, bool (*test)(char)) {
  for (char c : s) {
    if (!test(c)) return false;
  }
  return true;
}

// NOLINTBEGIN(modernize-use-nullptr): the null locale is (locale_t)0, and locale_t need not be a pointer.

// The character set that simple Unicode case folding works in, made on first
// use; none where the system has no UTF-8 locale (only ASCII folds then).
locale_t utf8Locale() {
  static const locale_t locale = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return locale;
}

char32_t foldCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  locale_t locale = utf8Locale();
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(::towlower_l(::towupper_l(static_cast<wint_t>(c), locale), locale));
}

// NOLINTEND(modernize-use-nullptr)

// Equal under simple Unicode case folding, character by character; bytes that
// are not UTF-8 must be equal as they are.
bool equalFold(std::string_view a, std::string_view b) {
  if (a == b) return true;
  while (!a.empty() && !b.empty()) {
    std::optional<Utf8Char> x = decodeUtf8(a), y = decodeUtf8(b);
    if (!x || !y) {
      if (x || y || a[0] != b[0]) return false;
      a.remove_prefix(1);
      b.remove_prefix(1);
      continue;
    }
    if (x->code != y->code && foldCase(x->code) != foldCase(y->code)) return false;
    a.remove_prefix(x->length);
    b.remove_prefix(y->length);
  }
  return a.empty() && b.empty();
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
    std::optional<std::string> id = codexRolloutThreadId(entry.name);
    if (!id || !safeRelative(entryRelative)) continue;
    index[codexThreadKey(*id)].push_back(entryRelative);
  }
  return {};
}

// The databases of a batch, in the order of commit.
std::vector<CodexDatabase*> batchDatabases(CodexDatabase& history, CodexThreadDatabases& threadDatabases,
                                           CodexDatabase& state) {
  std::vector<CodexDatabase*> databases{&history};
  for (CodexThreadDatabases::Opened& opened : threadDatabases.opened()) databases.push_back(&opened.db);
  databases.push_back(&state);
  return databases;
}

constexpr const char* kThreadHistoryTables[] = {"thread_history_projection_state", "thread_turns", "thread_items",
                                                "thread_realtime_items"};

}  // namespace

std::optional<std::string> codexRolloutThreadId(std::string_view name) {
  constexpr std::string_view kPrefix = "rollout-", kSuffix = ".jsonl";
  constexpr std::size_t kIdLength = 36;
  // rollout- dddd-dd-ddTdd-dd-dd- id [_ id] .jsonl
  constexpr std::string_view kStamp = "dddd-dd-ddTdd-dd-dd-";
  const std::size_t plain = kPrefix.size() + kStamp.size() + kIdLength + kSuffix.size();
  if (name.size() != plain && name.size() != plain + 1 + kIdLength) return std::nullopt;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  std::string_view stamp = name.substr(kPrefix.size(), kStamp.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    if (kStamp[i] == 'd' ? !isDigit(stamp[i]) : stamp[i] != kStamp[i]) return std::nullopt;
  }
  std::string_view id = name.substr(kPrefix.size() + kStamp.size(), kIdLength);
  if (!allOf(id, isIdCharacter)) return std::nullopt;
  if (name.size() != plain) {
    std::string_view second = name.substr(kPrefix.size() + kStamp.size() + kIdLength, 1 + kIdLength);
    if (second[0] != '_' || !allOf(second.substr(1), isIdCharacter)) return std::nullopt;
  }
  return std::string(id);
}

std::string plainWindowsPath(std::string_view path) {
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

Result<CodexBatch> CodexBatch::begin(CodexDatabase& history, CodexThreadDatabases& threadDatabases,
                                     CodexDatabase& state) {
  CodexBatch batch(history, threadDatabases, state);
  for (CodexDatabase* db : batchDatabases(history, threadDatabases, state)) {
    Result<SqliteTransaction> tx = SqliteTransaction::begin(db->sqlite);
    if (!tx.ok()) return tx.error();
    batch.transactions_.push_back(std::move(*tx));
  }
  return batch;
}

bool CodexBatch::intact() const {
  if (broken_) return false;
  for (const SqliteTransaction& tx : transactions_) {
    if (!tx.active()) return false;
  }
  return true;
}

Status CodexBatch::commit() {
  if (!intact()) return Error("codex: batch rolled back");
  std::vector<std::string> names{"thread history"};
  for (const CodexThreadDatabases::Opened& opened : threadDatabases_->opened()) names.push_back(opened.name);
  names.emplace_back("state");
  for (std::size_t i = 0; i < transactions_.size(); ++i) {
    traceFileStep(FileStep::Commit, names[i]);
    if (Status s = transactions_[i].commit(); !s.ok()) return s;
  }
  return {};
}

namespace {

// A thread's rows in every database of its batch. Runs inside the savepoints
// that importCodexThread holds.
Status copyThreadRows(CodexBatch& batch, const std::string& isolatedHome, const std::string& relative,
                      const CodexThread& thread) {
  CodexDatabase& history = batch.history();
  CodexDatabase& state = batch.state();
  for (const char* table : kThreadHistoryTables) {
    // The thread history commits before the state: a state commit that
    // fails leaves the history rows of a thread that is not present, and so
    // is listed again. In a table without a key those rows would be copied a
    // second time, so they are taken out first.
    if (Status s = removeCodexLeftovers(history, table, thread.id); !s.ok()) return s;
    if (Status s = copyCodexRows(history.sqlite, history.columns, table, "thread_id", thread.id, {}); !s.ok()) {
      return s;
    }
  }
  CodexOverrides threadOverrides = {
      {"project_id", std::nullopt},
      {"thread_section_id", std::nullopt},
      {"section_position", std::nullopt},
      {"section_entered_at_ms", std::nullopt},
      {"rollout_path", joinPath({isolatedHome, relative})},
      {"model_provider", std::string("velnor")},
  };
  if (Status s = copyCodexThreadOrganisation(state.sqlite, state.columns, thread.id, threadOverrides); !s.ok()) {
    return s;
  }
  if (Status s = copyCodexRows(state.sqlite, state.columns, "threads", "id", thread.id, threadOverrides); !s.ok()) {
    return s;
  }
  if (Status s = copyCodexRows(state.sqlite, state.columns, "thread_dynamic_tools", "thread_id", thread.id, {});
      !s.ok()) {
    return s;
  }
  if (Status s = copyCodexRows(state.sqlite, state.columns, "session_model_ids", "session_id", thread.id, {});
      !s.ok()) {
    return s;
  }
  return batch.threadDatabases().copyThread(thread.id);
}

}  // namespace

Result<std::string> copyCodexThreadRollouts(const std::string& officialHome, const std::string& isolatedHome,
                                            const std::vector<std::string>& rollouts, const CodexThread& thread,
                                            const HistoryDeadline& deadline) {
  std::optional<std::string> relative = relativePath(officialHome, plainWindowsPath(thread.rollout));
  if (!relative || !safeRelative(*relative)) return Error("rollout is outside the Codex home");

  bool listed = false;
  for (const std::string& file : rollouts) {
    if (equalFold(*relative, cleanPath(file))) {
      listed = true;
      break;
    }
  }
  if (!listed) return Error("rollout file not found");

  for (const std::string& file : rollouts) {
    if (Status s = deadline.check(); !s.ok()) return s.error();
    if (Status s = copyCodexRollout(joinPath({officialHome, file}), joinPath({isolatedHome, file}), deadline);
        !s.ok()) {
      if (s.error().is(errHistoryDeadline)) return s.error();
      return Error::wrap(baseName(file), s.error());
    }
  }
  return std::move(*relative);
}

Status importCodexThread(CodexBatch& batch, const std::string& isolatedHome, const std::string& relative,
                         const CodexThread& thread) {
  // A thread whose rows cannot all be taken back would commit part of them
  // with the others: the whole batch is given up instead.
  std::vector<SqliteSavepoint> marks;
  auto undo = [&] {
    for (std::size_t i = marks.size(); i-- > 0;) {
      if (!marks[i].rollback().ok()) batch.markBroken();
    }
  };
  for (CodexDatabase* db : batchDatabases(batch.history(), batch.threadDatabases(), batch.state())) {
    Result<SqliteSavepoint> mark = SqliteSavepoint::begin(db->sqlite);
    if (!mark.ok()) {
      if (marks.empty()) batch.markBroken();
      undo();
      return mark.error();
    }
    marks.push_back(std::move(*mark));
  }
  if (Status copied = copyThreadRows(batch, isolatedHome, relative, thread); !copied.ok()) {
    undo();
    return copied;
  }
  for (SqliteSavepoint& mark : marks) {
    if (Status s = mark.release(); !s.ok()) {
      batch.markBroken();
      return s;
    }
  }
  return {};
}

}  // namespace velnor
