#pragma once
// What a Codex profile keeps about the threads beside their history: the rows
// a database made by Codex holds before any thread exists (the built-in Pinned
// section, the finished rollout backfill), the section and project a thread
// belongs to, and its read marker. Copied from the official state database
// with INSERT OR IGNORE: a row already in the isolated database stays as it is.

#include <string>

#include "base/error.h"
#include "history/codex/codex_database.h"
#include "history/codex/codex_rows.h"
#include "sqlite/sqlite.h"

namespace velnor {

// Fills each table of Codex's own setup rows (thread_sections,
// backfill_state) that holds no row in main with the official rows. A table
// that holds rows, also rows the user changed, is left alone, and so is a
// table missing on either side. Run on every import, so that a profile cloned
// without these rows is repaired.
Status copyCodexSetupRows(SqlExecQuery& state, CodexColumnCache& columns);

// For the official thread `threadId`: copies the section and the project it
// refers to (the project with its roots) and its read receipt, then removes
// from `overrides` the NULL of each reference whose row main now holds, so
// that the copied thread keeps its section (with its place in it) and its
// project. A reference whose row main lacks keeps its NULL.
Status copyCodexThreadOrganisation(SqlExecQuery& state, CodexColumnCache& columns, const std::string& threadId,
                                   CodexOverrides& overrides);

}  // namespace velnor
