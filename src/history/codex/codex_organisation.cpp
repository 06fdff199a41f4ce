#include "history/codex/codex_organisation.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace velnor {

namespace {

// The rows of these tables are written by Codex's own migrations when it makes
// a state database: the Pinned section (a fixed id that Codex expects to find)
// and the backfill state, which tells Codex that the threads table is complete
// and the rollout files need no scan of their own.
constexpr const char* kSetupTables[] = {"thread_sections", "backfill_state"};

Result<const std::vector<std::string>*> cachedColumns(SqlExecQuery& db, CodexColumnCache& columns,
                                                      std::string_view table) {
  auto known = columns.find(table);
  if (known == columns.end()) {
    Result<std::vector<std::string>> found = commonColumns(db, table);
    if (!found.ok()) return found.error();
    known = columns.emplace(std::string(table), std::move(*found)).first;
  }
  return &known->second;
}

bool has(const std::vector<std::string>& columns, std::string_view name) {
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// The official thread's value of `column`, when it is set.
Result<std::optional<std::string>> officialReference(SqlExecQuery& db, std::string_view column,
                                                     const std::string& threadId) {
  Result<SqlRow> row =
      db.queryRow("SELECT (SELECT " + quoteIdent(column) + " FROM src.threads WHERE id = ?)", {threadId});
  if (!row.ok()) return row.error();
  return (*row)[0];
}

Result<bool> mainHolds(SqlExecQuery& db, std::string_view table, const std::string& id) {
  Result<SqlRow> row = db.queryRow("SELECT count(*) FROM main." + quoteIdent(table) + " WHERE id = ?", {id});
  if (!row.ok()) return row.error();
  return (*row)[0].value_or("0") != "0";
}

// Copies the row of `table` that the thread's `column` names (and the rows
// of `children` keyed by `childKey` to it) and drops `dropped` from the
// overrides when main holds that row afterwards.
Status keepReference(SqlExecQuery& db, CodexColumnCache& columns, const std::string& threadId, std::string_view column,
                     std::string_view table, std::initializer_list<std::pair<const char*, const char*>> children,
                     std::initializer_list<const char*> dropped, CodexOverrides& overrides) {
  Result<const std::vector<std::string>*> threadColumns = cachedColumns(db, columns, "threads");
  if (!threadColumns.ok()) return threadColumns.error();
  if (!has(**threadColumns, column)) return {};
  Result<const std::vector<std::string>*> rowColumns = cachedColumns(db, columns, table);
  if (!rowColumns.ok()) return rowColumns.error();
  if (!has(**rowColumns, "id")) return {};

  Result<std::optional<std::string>> reference = officialReference(db, column, threadId);
  if (!reference.ok()) return reference.error();
  if (!*reference) return {};
  if (Status s = copyCodexRows(db, columns, table, "id", **reference, {}); !s.ok()) return s;
  for (const auto& [child, key] : children) {
    if (Status s = copyCodexRows(db, columns, child, key, **reference, {}); !s.ok()) return s;
  }
  Result<bool> held = mainHolds(db, table, **reference);
  if (!held.ok()) return held.error();
  if (*held) {
    for (const char* name : dropped) overrides.erase(name);
  }
  return {};
}

}  // namespace

Status copyCodexSetupRows(SqlExecQuery& state, CodexColumnCache& columns) {
  for (const char* table : kSetupTables) {
    Result<const std::vector<std::string>*> common = cachedColumns(state, columns, table);
    if (!common.ok()) return common.error();
    if ((*common)->empty()) continue;
    std::string list;
    for (const std::string& column : **common) {
      if (!list.empty()) list += ", ";
      list += quoteIdent(column);
    }
    const std::string quoted = quoteIdent(table);
    if (Status s = state.exec("INSERT OR IGNORE INTO main." + quoted + " (" + list + ") SELECT " + list + " FROM src." +
                              quoted + " WHERE NOT EXISTS (SELECT 1 FROM main." + quoted + ")");
        !s.ok()) {
      return s;
    }
  }
  return {};
}

Status copyCodexThreadOrganisation(SqlExecQuery& state, CodexColumnCache& columns, const std::string& threadId,
                                   CodexOverrides& overrides) {
  if (Status s = keepReference(state, columns, threadId, "thread_section_id", "thread_sections", {},
                               {"thread_section_id", "section_position", "section_entered_at_ms"}, overrides);
      !s.ok()) {
    return s;
  }
  if (Status s = keepReference(state, columns, threadId, "project_id", "projects", {{"project_roots", "project_id"}},
                               {"project_id"}, overrides);
      !s.ok()) {
    return s;
  }
  return copyCodexRows(state, columns, "thread_read_receipts", "thread_id", threadId, {});
}

}  // namespace velnor
