#pragma once
// The two SQLite databases of a Codex home (the state database and the thread
// history database): finding the current file of each kind, creating a missing
// isolated database as an empty copy of the official schema, and opening an
// isolated database with its official twin attached read-only as "src".
// The official databases are never written.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "sqlite/sqlite.h"

namespace velnor {

// Failures that stop a Codex import with a note instead of an error.
extern const Sentinel errNoOfficialCodexHistory;   // "no official Codex history"
extern const Sentinel errCodexDatabaseVersions;    // the homes' file names differ

// What a database file's name says: its kind ("state" or "thread_history")
// and its schema version as the decimal digits written. The name must be
// <kind>_<digits>.sqlite exactly (the whole of "^(state|thread_history)_(\d+)\.sqlite$",
// \d an ASCII digit); companions such as state_5.sqlite-wal are no database.
struct CodexDatabaseFile {
  std::string kind;
  std::string version;
};
std::optional<CodexDatabaseFile> codexDatabaseFile(std::string_view name);

// The database file chosen for each kind ("state", "thread_history") in `dir`:
// the regular file named <kind>_<version>.sqlite with the greatest version
// (a signed 64-bit decimal); of equal versions the first in name order. A kind
// without such a file has no entry; a directory that cannot be listed gives an
// empty table.
std::map<std::string, std::string> latestCodexDatabases(const std::string& dir);

struct CodexDatabaseNames {
  std::string state;          // base name, the same in both homes
  std::string threadHistory;  // base name, the same in both homes
};

// Matches the current databases of the two homes, cloning the schema of any
// kind that the isolated home lacks. Fails with errNoOfficialCodexHistory when
// the official home lacks a kind, with errCodexDatabaseVersions when the
// isolated home has a kind under another name; a clone's error otherwise.
Result<CodexDatabaseNames> codexDatabases(const std::string& officialHome, const std::string& isolatedHome);

// Creates `isolatedPath` as a database holding the official schema (tables,
// indexes, views, triggers, in the official order) and the official
// _sqlx_migrations rows, and nothing else. Built under a temporary name and
// published with a hard link: an existing file is never replaced (it then
// counts as the clone) and no half-built database ever bears the final name.
Status cloneCodexSchema(const std::string& officialPath, const std::string& isolatedPath);

// The columns common to both schemas of a handle, by table (see copyCodexRows).
using CodexColumnCache = std::map<std::string, std::vector<std::string>, std::less<>>;

// An isolated database with its official twin attached read-only as "src".
// The handle is one connection, so the attachment holds for every statement.
struct CodexDatabase {
  SqliteDatabase sqlite;
  CodexColumnCache columns;
};

// Opens the existing `isolatedPath` read-write (busy timeout 5 s) and attaches
// `officialPath` read-only as "src".
Result<CodexDatabase> openCodexDatabase(const std::string& isolatedPath, const std::string& officialPath);

}  // namespace velnor
