/*
 * Chooses how an official SQLite database can be read without changing its directory, and cleans
 * up when that takes a copy. The prepare step checks the log and shared-memory companions first,
 * then either returns a URI for the file in place or fills a private directory and points the URI
 * there. The returned object owns that directory, and its destructor deletes it through the same
 * removal routine that clears leftovers of a stopped import.
 */
#include "history/codex/codex_official_database.h"

#include <utility>
#include <vector>

#include "base/directory_listing.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "history/history_copy.h"
#include "sqlite/sqlite_uri.h"

namespace velnor {

const Sentinel errOfficialCodexDatabaseRefused{"official Codex database refused"};

namespace {

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Whether the companion `path` is there; refused when it is there as anything
// but a regular file.
Result<bool> companionPresent(const std::string& path) {
  Result<FileInfo> info = lstatPath(path);
  if (!info.ok()) {
    // Only a missing file counts as absent; another lstat failure is passed on, so an unreadable
    // companion is not mistaken for none.
    if (info.error().is(errNotExist)) return false;
    return info.error();
  }
  if (!info->isRegular) return Error(errOfficialCodexDatabaseRefused, path + " is not a regular file");
  return true;
}

// True when the database header says write-ahead log (format versions 2). A
// link in the database's place is not read.
bool inLogMode(const std::string& path) {
  Result<RegularFile> file = RegularFile::open(path, RegularFileAccess::read);
  if (!file.ok()) return false;
  Result<std::string> header = file->readRest(20);
  // Offsets 18 and 19 are the last two of the 20 bytes read, so a shorter or empty file fails the
  // size check and gets the plain read-only URI.
  return header.ok() && header->size() == 20 && ((*header)[18] == 2 || (*header)[19] == 2);
}

}  // namespace

std::string officialDatabaseURI(const std::string& path) {
  std::string uri = sqliteURI(path, "ro");
  if (!inLogMode(path)) return uri;
  if (lstatPath(path + "-wal").ok()) return uri + "&readonly_shm=1";
  return uri + "&immutable=1";
}

void removeCodexPrivateCopy(const std::string& dir, const std::string& name) {
  const std::string base = joinPath({dir, name});
  discardFile(base);
  for (const char* suffix : kCompanions) discardFile(base + suffix);
  (void)removeDirectory(dir);
}

void removeStaleCodexPrivateCopy(const std::string& dir, const std::string& name) {
  if (Result<std::vector<DirectoryEntry>> entries = listDirectory(dir); entries.ok()) {
    for (const DirectoryEntry& entry : *entries) {
      if (entry.kind == EntryKind::Regular && entry.name.starts_with(kHistoryTempPrefix)) {
        discardFile(joinPath({dir, entry.name}));
      }
    }
  }
  removeCodexPrivateCopy(dir, name);
}

Result<OfficialCodexDatabase> OfficialCodexDatabase::prepare(const std::string& path, const std::string& privateDir,
                                                             const HistoryDeadline& deadline) {
  Result<bool> log = companionPresent(path + "-wal");
  if (!log.ok()) return log.error();
  Result<bool> shared = companionPresent(path + "-shm");
  if (!shared.ok()) return shared.error();
  // Only a log without shared memory goes on to the copy; with both files, or with no log, the
  // database is read in place.
  if (!*log || *shared) return OfficialCodexDatabase(officialDatabaseURI(path), {}, {});

  const std::string name = baseName(path);
  // Made before the owning object exists, so a failure here deletes nothing already under that
  // name.
  if (Status s = makeNewDirectory(privateDir, 0700); !s.ok()) return s.error();
  OfficialCodexDatabase copy(std::string(), privateDir, name);  // removes the directory on a failure
  const std::string target = joinPath({privateDir, name});
  // The empty suffix copies the database itself; the log keeps the matching name because SQLite
  // looks for it at the database path plus "-wal".
  for (const std::string& suffix : {std::string(), std::string("-wal")}) {
    Result<bool> copied = copyHistoryFile(path + suffix, target + suffix, deadline);
    if (!copied.ok()) return copied.error();
    if (!*copied) {
      return Error(errOfficialCodexDatabaseRefused,
                   path + suffix + ": its log has no shared-memory file, and it cannot be copied to be read");
    }
  }
  // The copy is the import's own: SQLite makes its shared-memory file there.
  copy.uri_ = sqliteURI(target, "ro");
  return copy;
}

OfficialCodexDatabase::OfficialCodexDatabase(OfficialCodexDatabase&& other) noexcept
    : uri_(std::move(other.uri_)),
      privateDir_(std::exchange(other.privateDir_, std::string())),
      name_(std::move(other.name_)) {}

OfficialCodexDatabase::~OfficialCodexDatabase() {
  if (!privateDir_.empty()) removeCodexPrivateCopy(privateDir_, name_);
}

}  // namespace velnor
