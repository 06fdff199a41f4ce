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
#include "history/codex/codex_official_database.h"
#include "history/history_deadline.h"
#include "sqlite/sqlite.h"

namespace velnor {

// Failures that stop a Codex import with a note instead of an error.
extern const Sentinel errNoOfficialCodexHistory;  // "no official Codex history"
extern const Sentinel errCodexDatabaseVersions;   // the homes' file names differ

// The database file of `kind` in `dir` that an import uses: the regular file
// named <kind>_<version>.sqlite (the whole name; the version ASCII decimal
// digits that fit a signed 64-bit integer) with the greatest version; of equal
// versions the first in name order. Companions such as state_5.sqlite-wal
// are no database. "" when there is none, also when `dir` cannot be listed.
std::string latestCodexDatabase(const std::string& dir, std::string_view kind);

// latestCodexDatabase of each kind ("state", "thread_history") that `dir`
// has, by kind.
std::map<std::string, std::string> latestCodexDatabases(const std::string& dir);

// The database of one kind matched between the two homes.
struct CodexDatabaseMatch {
  std::string name;      // the same in both homes
  bool missing = false;  // the isolated home has no database of the kind yet
};

// Matches the database of `kind` between the homes, changing neither: none
// when the official home has no such database; errCodexDatabaseVersions when
// the isolated home has one under another name (the names are compared, not
// only their versions).
Result<std::optional<CodexDatabaseMatch>> matchCodexDatabase(const std::string& officialHome,
                                                             const std::string& isolatedHome, std::string_view kind);

struct CodexDatabaseNames {
  std::string state;                  // base name, the same in both homes
  std::string threadHistory;          // base name, the same in both homes
  bool stateMissing = false;          // the isolated home has no state database yet
  bool threadHistoryMissing = false;  // nor a thread-history database
};

// How long a statement may run on past the import's deadline before it is
// interrupted. The import starts no new thread once the deadline has passed,
// and what it has done meanwhile must still commit: an interrupted write makes
// SQLite roll back the whole batch, a second of work. Statements that end in
// time are left to end; one that does not (a trigger that loops, a thread of
// millions of rows) is stopped, and its thread is deferred.
inline constexpr std::chrono::milliseconds kCodexStatementGrace{500};

// Bounds a connection's work by the import's deadline (plus the grace): a
// statement still running is interrupted, a wait for a lock ends, and the
// failure is(errHistoryDeadline). Nothing happens for a deadline on a test
// clock.
void limitCodexDatabase(SqliteDatabase& db, const HistoryDeadline& deadline);

// Matches the current state and thread-history databases of the two homes,
// changing neither. Fails with errNoOfficialCodexHistory when the official
// home lacks a kind, with errCodexDatabaseVersions when the isolated home has
// a kind under another name.
Result<CodexDatabaseNames> matchCodexDatabases(const std::string& officialHome, const std::string& isolatedHome);

// matchCodexDatabases, then prepareCodexDatabase for both kinds: the isolated
// home then holds both databases, a clone's error otherwise (a clone already
// made for the state database stays).
Result<CodexDatabaseNames> codexDatabases(const std::string& officialHome, const std::string& isolatedHome,
                                          const HistoryDeadline& deadline);

// Makes the database `name` of the isolated home ready to be opened by an
// import: removes the stale temporary files that earlier imports left of it
// (removeStaleCodexTemporaries), prepares its official twin (once: the import
// attaches what this gives), and, when `missing`, creates it as a clone of
// the official schema.
Result<OfficialCodexDatabase> prepareCodexDatabase(const std::string& officialHome, const std::string& isolatedHome,
                                                   const std::string& name, bool missing,
                                                   const HistoryDeadline& deadline);

// Creates `isolatedPath` as a database holding the official schema (tables,
// indexes, views, triggers, in the official order; not the shadow tables that
// a virtual table such as a full-text index makes for itself) and the official
// _sqlx_migrations rows, and nothing else. Built under a temporary name
// (`isolatedPath` + ".velnor-" + 64 hexadecimal digits) and published with a
// hard link: an existing file is never replaced (it then counts as the clone)
// and no half-built database ever bears the final name. The first form reads
// the prepared `official`; the second prepares the database at `officialPath`
// for itself.
Status cloneCodexSchema(const OfficialCodexDatabase& official, const std::string& isolatedPath,
                        const HistoryDeadline& deadline);
Status cloneCodexSchema(const std::string& officialPath, const std::string& isolatedPath,
                        const HistoryDeadline& deadline);

// A temporary name of a clone of the database `name` (or of a private copy
// of its official twin), or one of SQLite's companions of it: `name`,
// ".velnor-", 64 lower-case hexadecimal digits, and "", "-journal", "-wal" or
// "-shm".
bool isCodexCloneTemporary(std::string_view entry, std::string_view name);

// How old a temporary name must be to count as left by a stopped import: an
// import lasts seconds, so one this old belongs to none that still runs.
inline constexpr std::chrono::minutes kCodexStaleAge{10};

// Removes the temporary names of `name` in `dir` (isCodexCloneTemporary)
// that were last changed more than kCodexStaleAge before `now`: files, and
// private copy directories with what they may hold. Nothing else is touched.
void removeStaleCodexTemporaries(const std::string& dir, std::string_view name,
                                 std::chrono::system_clock::time_point now);

// The columns common to both schemas of a handle, by table (see copyCodexRows).
using CodexColumnCache = std::map<std::string, std::vector<std::string>, std::less<>>;

// An isolated database with its official twin attached read-only as "src".
// The handle is one connection, so the attachment holds for every statement.
// The official side outlives the connection (a private copy is removed only
// after the connection is closed).
struct CodexDatabase {
  OfficialCodexDatabase official;
  SqliteDatabase sqlite;
  CodexColumnCache columns;
  // Per table of main: whether its thread rows have no key (see
  // importCodexThread), found once per handle.
  std::map<std::string, bool, std::less<>> keyless;
};

// Opens the existing `isolatedPath` read-write (waiting for locks 5 s in all,
// and no later than the deadline) and attaches the prepared `official`
// read-only as "src"; the handle keeps it. The second form prepares the
// database at `officialPath` first (OfficialCodexDatabase, which may refuse
// it). The connection's statements are bounded by the deadline
// (limitCodexDatabase).
Result<CodexDatabase> openCodexDatabase(const std::string& isolatedPath, OfficialCodexDatabase official,
                                        const HistoryDeadline& deadline);
Result<CodexDatabase> openCodexDatabase(const std::string& isolatedPath, const std::string& officialPath,
                                        const HistoryDeadline& deadline);

// prepareCodexDatabase, then openCodexDatabase with the twin it prepared: the
// database `name` as one import uses it, its official twin read (and copied,
// where it must be) once.
Result<CodexDatabase> openCodexImportDatabase(const std::string& officialHome, const std::string& isolatedHome,
                                              const std::string& name, bool missing, const HistoryDeadline& deadline);

}  // namespace velnor
