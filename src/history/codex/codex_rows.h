#pragma once
// Copying rows from an official Codex database (schema "src") into the isolated
// one (schema "main") with INSERT OR IGNORE ... SELECT, so that no row data
// passes through the program and a row already present stays as it is.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_database.h"
#include "sqlite/sqlite.h"

namespace velnor {

// Columns whose copied value is replaced by a bound value (NULL or a text).
using CodexOverrides = std::map<std::string, SqlValue, std::less<>>;

// `name` as a quoted SQL identifier: in double quotes, inner ones doubled.
std::string quoteIdent(std::string_view name);

// The columns of `table` present in both schemas, in main's order, compared
// byte for byte. Empty when src has no such table (main is then not asked) or
// main has none.
Result<std::vector<std::string>> commonColumns(SqlExecQuery& db, std::string_view table);

// Copies the rows of `table` whose `keyColumn` equals `key` from src into main,
// over the common columns, with `overrides` bound in place of their columns.
// Rows colliding with a row of main (by any uniqueness constraint) are left
// out. `columns` keeps each table's common columns once found: the schemas do
// not change while a handle is open.
Status copyCodexRows(SqlExecQuery& db, CodexColumnCache& columns, std::string_view table, std::string_view keyColumn,
                     const std::string& key, const CodexOverrides& overrides);

// Takes out of main's `table` the rows of the thread `threadId` when the table
// has a thread_id column and no key (no primary key, no unique index), where
// INSERT OR IGNORE cannot tell a row copied before. Call it only for a thread
// about to be imported, which is neither present nor remembered: such rows
// are what a batch that did not commit in every database left of it. Whether
// a table has a key is found once per handle.
Status removeCodexLeftovers(CodexDatabase& db, const std::string& table, const std::string& threadId);

// Copies every official spawn edge whose two threads are both in main's
// threads, also threads imported by earlier runs.
Status linkCodexSpawnEdges(SqlExecQuery& db);

}  // namespace velnor
