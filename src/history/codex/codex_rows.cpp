#include "history/codex/codex_rows.h"

namespace velnor {

namespace {

// The column names of `table` in `schema` ("main" or "src"), in table order;
// empty when the schema has no such table.
Result<std::vector<std::string>> tableColumns(SqlExecQuery& db, std::string_view schema, std::string_view table) {
  const std::string name(table);
  Result<SqlRow> count = db.queryRow(
      "SELECT count(*) FROM " + std::string(schema) + ".sqlite_master WHERE type = 'table' AND name = ?", {name});
  if (!count.ok()) return count.error();
  if ((*count)[0].value_or("0") == "0") return std::vector<std::string>{};
  // The second argument is a double-quoted name that resolves to no column,
  // which SQLite reads as the text of the schema.
  return db.queryColumn("SELECT name FROM pragma_table_info(?, \"" + std::string(schema) + "\")", {name});
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Whether main's `table` has a thread_id column and no key: no primary key
// and no unique index, so that INSERT OR IGNORE cannot tell a row copied
// before. Found once per handle.
Result<bool> keylessThreadTable(CodexDatabase& db, const std::string& table) {
  auto known = db.keyless.find(table);
  if (known != db.keyless.end()) return known->second;
  Result<SqlRow> counts = db.sqlite.queryRow(
      "SELECT (SELECT count(*) FROM pragma_table_info(?, 'main') WHERE name = 'thread_id'),"
      " (SELECT count(*) FROM pragma_table_info(?, 'main') WHERE pk > 0),"
      " (SELECT count(*) FROM pragma_index_list(?, 'main') WHERE \"unique\")",
      {table, table, table});
  if (!counts.ok()) return counts.error();
  const bool keyless = (*counts)[0] != std::optional<std::string>("0") &&
                       (*counts)[1] == std::optional<std::string>("0") &&
                       (*counts)[2] == std::optional<std::string>("0");
  db.keyless.emplace(table, keyless);
  return keyless;
}

}  // namespace

std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

Result<std::vector<std::string>> commonColumns(SqlExecQuery& db, std::string_view table) {
  Result<std::vector<std::string>> official = tableColumns(db, "src", table);
  if (!official.ok() || official->empty()) return official;
  Result<std::vector<std::string>> isolated = tableColumns(db, "main", table);
  if (!isolated.ok()) return isolated;
  std::vector<std::string> common;
  for (const std::string& column : *isolated) {
    for (const std::string& other : *official) {
      if (column == other) {
        common.push_back(column);
        break;
      }
    }
  }
  return common;
}

Status copyCodexRows(SqlExecQuery& db, CodexColumnCache& columns, std::string_view table, std::string_view keyColumn,
                     const std::string& key, const CodexOverrides& overrides) {
  auto known = columns.find(table);
  if (known == columns.end()) {
    Result<std::vector<std::string>> found = commonColumns(db, table);
    if (!found.ok()) return found.error();
    known = columns.emplace(std::string(table), std::move(*found)).first;
  }
  if (known->second.empty()) return {};

  std::vector<std::string> targets, sources;
  std::vector<SqlValue> values;
  for (const std::string& column : known->second) {
    targets.push_back(quoteIdent(column));
    auto override = overrides.find(column);
    if (override == overrides.end()) {
      sources.push_back(quoteIdent(column));
    } else {
      sources.push_back("?");
      values.push_back(override->second);
    }
  }
  values.push_back(key);
  const std::string quotedTable = quoteIdent(table);
  return db.exec("INSERT OR IGNORE INTO main." + quotedTable + " (" + joined(targets) + ") SELECT " + joined(sources) +
                     " FROM src." + quotedTable + " WHERE " + quoteIdent(keyColumn) + " = ?",
                 values);
}

Status removeCodexLeftovers(CodexDatabase& db, const std::string& table, const std::string& threadId) {
  Result<bool> keyless = keylessThreadTable(db, table);
  if (!keyless.ok()) return keyless.error();
  if (!*keyless) return {};
  return db.sqlite.exec("DELETE FROM main." + quoteIdent(table) + " WHERE thread_id = ?", {threadId});
}

Status linkCodexSpawnEdges(SqlExecQuery& db) {
  // Each edge is probed against the threads' key. The same condition written
  // "parent_thread_id IN (SELECT id FROM main.threads) AND child_thread_id IN
  // (...)" lets SQLite drive the edge table's key from both lists, one probe per
  // pair of threads, which grows with the square of the history. Comparing
  // "edge column = thread id" is what IN does, affinity and collation included.
  return db.exec(
      "INSERT OR IGNORE INTO main.thread_spawn_edges (parent_thread_id, child_thread_id, status)\n"
      "SELECT e.parent_thread_id, e.child_thread_id, e.status FROM src.thread_spawn_edges e\n"
      "WHERE EXISTS (SELECT 1 FROM main.threads p WHERE e.parent_thread_id = p.id)\n"
      "AND EXISTS (SELECT 1 FROM main.threads c WHERE e.child_thread_id = c.id)");
}

}  // namespace velnor
