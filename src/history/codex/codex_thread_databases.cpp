#include "history/codex/codex_thread_databases.h"

#include <charconv>
#include <cstdint>

#include "base/directory_listing.h"
#include "base/path.h"
#include "history/codex/codex_rows.h"

namespace velnor {

namespace {

// The version of `name` when it is <kind>_<ASCII digits>.sqlite and the
// digits fit a signed 64-bit number.
std::optional<std::int64_t> versionOf(std::string_view name, std::string_view kind) {
  constexpr std::string_view kSuffix = ".sqlite";
  if (name.size() <= kind.size() + 1 + kSuffix.size() || name.substr(0, kind.size()) != kind ||
      name[kind.size()] != '_' || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  std::string_view digits = name.substr(kind.size() + 1, name.size() - kind.size() - 1 - kSuffix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t version = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return version;
}

Result<std::vector<std::string>> threadTables(SqlExecQuery& db) {
  return db.queryColumn(
      "SELECT m.name FROM src.sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'\n"
      "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name, 'src') c WHERE c.name = 'thread_id')\n"
      "ORDER BY m.rowid");
}

}  // namespace

std::string latestCodexDatabase(const std::string& dir, std::string_view kind) {
  Result<std::vector<DirectoryEntry>> entries = listDirectory(dir);
  if (!entries.ok()) return "";
  std::string chosen;
  std::int64_t chosenVersion = 0;
  for (const DirectoryEntry& entry : *entries) {
    if (entry.kind != EntryKind::Regular) continue;
    std::optional<std::int64_t> version = versionOf(entry.name, kind);
    if (!version || (!chosen.empty() && *version <= chosenVersion)) continue;
    chosen = entry.name;
    chosenVersion = *version;
  }
  return chosen;
}

CodexThreadDatabases CodexThreadDatabases::open(const std::string& officialHome, const std::string& isolatedHome,
                                                const HistoryDeadline& deadline, HistoryReport& report) {
  CodexThreadDatabases databases;
  for (const char* kind : kCodexThreadDatabaseKinds) {
    const std::string name = latestCodexDatabase(officialHome, kind);
    if (name.empty()) continue;
    const std::string isolated = latestCodexDatabase(isolatedHome, kind);
    if (!isolated.empty() && isolated != name) {
      report.note("codex: %s: %v", name, Error(errCodexDatabaseVersions));
      continue;
    }
    Result<CodexDatabase> db = openCodexImportDatabase(officialHome, isolatedHome, name, isolated.empty(), deadline);
    if (!db.ok()) {
      report.note("codex: %s: %v", name, db.error());
      continue;
    }
    Result<std::vector<std::string>> tables = threadTables(db->sqlite);
    if (!tables.ok()) {
      report.note("codex: %s: %v", name, tables.error());
      continue;
    }
    databases.opened_.push_back(Opened{name, std::move(*db), std::move(*tables)});
  }
  return databases;
}

Status CodexThreadDatabases::copyThread(const std::string& threadId) {
  for (Opened& opened : opened_) {
    for (const std::string& table : opened.tables) {
      if (Status s = removeCodexLeftovers(opened.db, table, threadId); !s.ok()) return s;
      if (Status s = copyCodexRows(opened.db.sqlite, opened.db.columns, table, "thread_id", threadId, {}); !s.ok()) {
        return s;
      }
    }
  }
  return {};
}

}  // namespace velnor
