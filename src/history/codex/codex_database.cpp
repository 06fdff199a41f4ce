#include "history/codex/codex_database.h"

#include <charconv>

#include "base/directory_listing.h"
#include "base/fs.h"
#include "base/hex.h"
#include "base/new_file.h"
#include "base/path.h"
#include "sqlite/sqlite_uri.h"

namespace velnor {

const Sentinel errNoOfficialCodexHistory{"no official Codex history"};
const Sentinel errCodexDatabaseVersions{"official and Velnor Codex databases have different versions"};

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kCheckpointPages = 65536;

// The files SQLite may make beside a database it writes.
constexpr std::string_view kSqliteCompanions[] = {"-journal", "-wal", "-shm"};

// The shadow tables of a virtual table (a full-text index's content and
// segments) are created by the virtual table itself: created again from their
// own rows they would clash with it. SQLite names them in its table list.
constexpr std::string_view kSchemaQuery =
    "SELECT sql FROM src.sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'\n"
    "AND name NOT IN (SELECT name FROM pragma_table_list WHERE schema = 'src' AND type = 'shadow')\n"
    "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, rowid";

// The prefix of the temporary names beside the database at `path`:
// `path`'s name and ".velnor-", followed by a token.
std::string temporaryPrefix(const std::string& path) { return baseName(path) + ".velnor-"; }

// A temporary name beside `path` for a private copy: `path`.velnor-<token>.
Result<std::string> temporaryName(const std::string& path) {
  const std::string prefix = temporaryPrefix(path);
  return NewFile::temporaryPath(dirName(path), {.prefix = prefix, .suffix = TempSuffix::token});
}

// The version of `name` when it is <kind>_<ASCII digits>.sqlite and the
// digits fit a signed 64-bit number.
std::optional<std::int64_t> databaseVersion(std::string_view name, std::string_view kind) {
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

// The official schema and its applied migrations copied into the clone, inside
// one transaction that rolls back on failure.
Status copySchema(SqliteDatabase& db) {
  Result<std::vector<std::string>> statements = db.queryColumn(kSchemaQuery);
  if (!statements.ok()) return statements.error();
  Result<SqliteTransaction> tx = SqliteTransaction::begin(db);
  if (!tx.ok()) return tx.error();
  for (const std::string& sql : *statements) {
    if (Status s = tx->exec(sql); !s.ok()) return s;
  }
  if (Status s = tx->exec("INSERT INTO main._sqlx_migrations SELECT * FROM src._sqlx_migrations"); !s.ok()) {
    return s;
  }
  return tx->commit();
}

}  // namespace

void limitCodexDatabase(SqliteDatabase& db, const HistoryDeadline& deadline) {
  if (std::optional<HistoryDeadline::TimePoint> at = deadline.monotonicMoment()) {
    db.stopAt(*at + kCodexStatementGrace, Error(errHistoryDeadline));
  }
}

bool isCodexCloneTemporary(std::string_view entry, std::string_view name) {
  constexpr std::string_view kInfix = ".velnor-";
  constexpr std::size_t kTokenLength = 64;
  if (entry.substr(0, name.size()) != name || entry.substr(name.size(), kInfix.size()) != kInfix) return false;
  entry.remove_prefix(name.size() + kInfix.size());
  if (entry.size() < kTokenLength) return false;
  for (char c : entry.substr(0, kTokenLength)) {
    if (!isLowerHexDigit(c)) return false;
  }
  entry.remove_prefix(kTokenLength);
  return entry.empty() || entry == "-journal" || entry == "-wal" || entry == "-shm";
}

void removeStaleCodexTemporaries(const std::string& dir, std::string_view name,
                                 std::chrono::system_clock::time_point now) {
  Result<std::vector<DirectoryEntry>> entries = listDirectory(dir);
  if (!entries.ok()) return;
  for (const DirectoryEntry& entry : *entries) {
    if (!isCodexCloneTemporary(entry.name, name)) continue;
    const std::string path = joinPath({dir, entry.name});
    Result<FileInfo> info = lstatPath(path);
    if (!info.ok()) continue;
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info->modifiedNs / 1'000'000'000)));
    if (now - changed < kCodexStaleAge) continue;  // a running import's
    if (info->isDir) {
      removeStaleCodexPrivateCopy(path, std::string(name));
    } else if (info->isRegular) {
      discardFile(path);
    }
  }
}

std::string latestCodexDatabase(const std::string& dir, std::string_view kind) {
  Result<std::vector<DirectoryEntry>> entries = listDirectory(dir);
  if (!entries.ok()) return "";
  std::string chosen;
  std::int64_t chosenVersion = 0;
  for (const DirectoryEntry& entry : *entries) {
    if (entry.kind != EntryKind::Regular) continue;
    std::optional<std::int64_t> version = databaseVersion(entry.name, kind);
    if (!version || (!chosen.empty() && *version <= chosenVersion)) continue;
    chosen = entry.name;
    chosenVersion = *version;
  }
  return chosen;
}

std::map<std::string, std::string> latestCodexDatabases(const std::string& dir) {
  std::map<std::string, std::string> chosen;
  for (const char* kind : {"state", "thread_history"}) {
    std::string name = latestCodexDatabase(dir, kind);
    if (!name.empty()) chosen.emplace(kind, std::move(name));
  }
  return chosen;
}

Result<std::optional<CodexDatabaseMatch>> matchCodexDatabase(const std::string& officialHome,
                                                             const std::string& isolatedHome, std::string_view kind) {
  std::string official = latestCodexDatabase(officialHome, kind);
  if (official.empty()) return std::optional<CodexDatabaseMatch>();
  const std::string isolated = latestCodexDatabase(isolatedHome, kind);
  if (!isolated.empty() && isolated != official) return Error(errCodexDatabaseVersions);
  return std::optional<CodexDatabaseMatch>(CodexDatabaseMatch{std::move(official), isolated.empty()});
}

Result<CodexDatabaseNames> matchCodexDatabases(const std::string& officialHome, const std::string& isolatedHome) {
  Result<std::optional<CodexDatabaseMatch>> state = matchCodexDatabase(officialHome, isolatedHome, "state");
  Result<std::optional<CodexDatabaseMatch>> history = matchCodexDatabase(officialHome, isolatedHome, "thread_history");
  // A home without either kind holds no Codex history, whatever the other.
  if ((state.ok() && !*state) || (history.ok() && !*history)) return Error(errNoOfficialCodexHistory);
  if (!state.ok()) return state.error();
  if (!history.ok()) return history.error();
  return CodexDatabaseNames{(*state)->name, (*history)->name, (*state)->missing, (*history)->missing};
}

Result<CodexDatabaseNames> codexDatabases(const std::string& officialHome, const std::string& isolatedHome,
                                          const HistoryDeadline& deadline) {
  Result<CodexDatabaseNames> names = matchCodexDatabases(officialHome, isolatedHome);
  if (!names.ok()) return names;
  for (auto [name, missing] :
       {std::pair{&names->state, names->stateMissing}, std::pair{&names->threadHistory, names->threadHistoryMissing}}) {
    Result<OfficialCodexDatabase> official = prepareCodexDatabase(officialHome, isolatedHome, *name, missing, deadline);
    if (!official.ok()) return official.error();
  }
  return names;
}

Result<OfficialCodexDatabase> prepareCodexDatabase(const std::string& officialHome, const std::string& isolatedHome,
                                                   const std::string& name, bool missing,
                                                   const HistoryDeadline& deadline) {
  removeStaleCodexTemporaries(isolatedHome, name, std::chrono::system_clock::now());
  const std::string isolatedPath = joinPath({isolatedHome, name});
  if (missing) {
    if (Status s = makeDirs(isolatedHome, 0700); !s.ok()) return s.error();
  }
  Result<std::string> copyName = temporaryName(isolatedPath);
  if (!copyName.ok()) return copyName.error();
  Result<OfficialCodexDatabase> official =
      OfficialCodexDatabase::prepare(joinPath({officialHome, name}), *copyName, deadline);
  if (!official.ok() || !missing) return official;
  if (Status s = cloneCodexSchema(*official, isolatedPath, deadline); !s.ok()) return s.error();
  return official;
}

Status cloneCodexSchema(const std::string& officialPath, const std::string& isolatedPath,
                        const HistoryDeadline& deadline) {
  if (Status s = makeDirs(dirName(isolatedPath), 0700); !s.ok()) return s;
  Result<std::string> copyName = temporaryName(isolatedPath);
  if (!copyName.ok()) return copyName.error();
  Result<OfficialCodexDatabase> official = OfficialCodexDatabase::prepare(officialPath, *copyName, deadline);
  if (!official.ok()) return official.error();
  return cloneCodexSchema(*official, isolatedPath, deadline);
}

Status cloneCodexSchema(const OfficialCodexDatabase& official, const std::string& isolatedPath,
                        const HistoryDeadline& deadline) {
  if (Status s = makeDirs(dirName(isolatedPath), 0700); !s.ok()) return s;
  // Built under a temporary name, which is removed with SQLite's companions
  // of it on every way out; after the link the clone bears its final name.
  const std::string prefix = temporaryPrefix(isolatedPath);
  Result<NewFile> temp = NewFile::create(
      dirName(isolatedPath), {.prefix = prefix, .suffix = TempSuffix::token, .companions = kSqliteCompanions});
  if (!temp.ok()) return temp.error();
  if (Status s = temp->close(); !s.ok()) return s;
  {
    Result<SqliteDatabase> db = SqliteDatabase::open(sqliteURI(temp->name(), "rw"));
    if (!db.ok()) return db.error();
    limitCodexDatabase(*db, deadline);
    Status built = db->exec("ATTACH DATABASE ? AS src", {official.uri()});
    if (built.ok()) {
      built = copySchema(*db);
      Status detached = db->exec("DETACH DATABASE src");
      if (built.ok()) built = detached;
    }
    Status closed = db->close();
    if (!built.ok()) return built;
    if (!closed.ok()) return closed;
  }
  Result<bool> linked = temp->publishIfAbsent(isolatedPath);
  if (!linked.ok()) return linked.error();
  return {};
}

Result<CodexDatabase> openCodexDatabase(const std::string& isolatedPath, const std::string& officialPath,
                                        const HistoryDeadline& deadline) {
  Result<std::string> copyName = temporaryName(isolatedPath);
  if (!copyName.ok()) return copyName.error();
  Result<OfficialCodexDatabase> official = OfficialCodexDatabase::prepare(officialPath, *copyName, deadline);
  if (!official.ok()) return official.error();
  return openCodexDatabase(isolatedPath, std::move(*official), deadline);
}

Result<CodexDatabase> openCodexImportDatabase(const std::string& officialHome, const std::string& isolatedHome,
                                              const std::string& name, bool missing, const HistoryDeadline& deadline) {
  Result<OfficialCodexDatabase> official = prepareCodexDatabase(officialHome, isolatedHome, name, missing, deadline);
  if (!official.ok()) return official.error();
  return openCodexDatabase(joinPath({isolatedHome, name}), std::move(*official), deadline);
}

Result<CodexDatabase> openCodexDatabase(const std::string& isolatedPath, OfficialCodexDatabase official,
                                        const HistoryDeadline& deadline) {
  Result<SqliteDatabase> db = SqliteDatabase::open(sqliteURI(isolatedPath, "rw"), {kBusyTimeoutMs});
  if (!db.ok()) return db.error();
  limitCodexDatabase(*db, deadline);
  // The import holds the isolated database to itself while it runs (the app
  // on this profile is not running: the import would not have started), so
  // the handle keeps its locks from the first statement to the close instead
  // of taking and dropping them around each of the thousands of statements.
  // Set before the write-ahead log is first used, this also keeps the log's
  // index in the process's memory rather than in a shared file. Should another
  // process have the database open after all, the handle shares it as usual,
  // and its statements wait for that process's locks up to the busy timeout,
  // counted once for the whole connection.
  //
  // A write-ahead log never corrupts the database when the process or the
  // machine stops. Each commit is flushed (synchronous FULL: one flush of the
  // log per batch, since a batch is one commit) because the profile remembers
  // a thread's id right after its batch commits: a commit lost in a power cut
  // after that record reached the disk would leave the thread neither present
  // nor ever imported again. Checkpoints run every kCheckpointPages pages.
  if (Status s = db->exec("PRAGMA main.locking_mode = EXCLUSIVE"); !s.ok()) return s.error();
  db->waitForLocks(false);
  // Each thread's savepoint keeps the pages it changes in a statement journal
  // until it is released. In a temporary file (SQLite's default) that journal
  // cost about 50 page writes per thread on an import of 20,000 threads, most
  // of the import's system time; in memory it costs a few pages of memory.
  if (Status s = db->exec("PRAGMA temp_store = MEMORY"); !s.ok()) return s.error();
  Result<SqlRow> mode = db->queryRow("PRAGMA main.journal_mode = WAL");
  db->waitForLocks(true);
  if (!mode.ok()) {
    if (Status s = db->exec("PRAGMA main.locking_mode = NORMAL"); !s.ok()) return s.error();
    mode = db->queryRow("PRAGMA main.journal_mode = WAL");
  }
  if (mode.ok() && !mode->empty() && (*mode)[0] == std::optional<std::string>("wal")) {
    if (Status s = db->exec("PRAGMA main.synchronous = FULL"); !s.ok()) return s.error();
    // On macOS a plain flush leaves the commit in the drive's cache, which may
    // write the later record of ids first; F_FULLFSYNC does not.
    if (Status s = db->exec("PRAGMA fullfsync = ON"); !s.ok()) return s.error();
    if (Status s = db->exec("PRAGMA main.wal_autocheckpoint = " + std::to_string(kCheckpointPages)); !s.ok()) {
      return s.error();
    }
  }
  if (Status s = db->exec("ATTACH DATABASE ? AS src", {official.uri()}); !s.ok()) return s.error();
  return CodexDatabase{std::move(official), std::move(*db), {}, {}};
}

}  // namespace velnor
