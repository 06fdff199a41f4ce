#pragma once
// How the import reads an official Codex database: only after its companion
// files are known to be safe to open, and through a private copy where the
// database cannot be read in place without writing beside it.

#include <string>

#include "base/error.h"
#include "history/history_deadline.h"

namespace velnor {

// An official database that the import does not attach: a companion file is
// no regular file, or it cannot be read without changing the official home.
extern const Sentinel errOfficialCodexDatabaseRefused;

// An official database ready to be attached read-only. Its "-wal" and "-shm"
// files, where present, must be regular files (links are not followed): a
// pipe or a device there would block SQLite's open or feed it anything.
//
// A database whose write-ahead log is present without its shared-memory file
// (a restored backup) cannot be read in place: a read-only open would create
// that file beside it, and SQLite's read-only shared memory needs the file to
// exist. Reading it as immutable would pass over the log and lose its rows.
// So the database and its log are copied into a private directory (made 0700,
// named `privateDir`), read from there, and removed when the object goes;
// the object must outlive every connection that attached the copy. The copies
// take seconds for a large log: the deadline is checked before each and
// during it (copyHistoryFile), and an import prepares each database once.
class OfficialCodexDatabase {
 public:
  static Result<OfficialCodexDatabase> prepare(const std::string& path, const std::string& privateDir,
                                               const HistoryDeadline& deadline);

  OfficialCodexDatabase(OfficialCodexDatabase&& other) noexcept;
  OfficialCodexDatabase& operator=(OfficialCodexDatabase&&) = delete;
  OfficialCodexDatabase(const OfficialCodexDatabase&) = delete;
  ~OfficialCodexDatabase();

  // The URI to attach: the official file's, or the private copy's.
  const std::string& uri() const { return uri_; }
  // True when the database is read from a private copy.
  bool copied() const { return !privateDir_.empty(); }

 private:
  OfficialCodexDatabase(std::string uri, std::string privateDir, std::string name)
      : uri_(std::move(uri)), privateDir_(std::move(privateDir)), name_(std::move(name)) {}

  std::string uri_;
  std::string privateDir_;  // empty when the official file is read in place
  std::string name_;        // the database's base name inside privateDir_
};

// The URI under which an official database is read without changing anything
// beside it. A plain read-only open of a database in write-ahead-log mode
// creates its "-wal" and "-shm" files when they are missing and leaves them
// behind; so a log-mode database whose log is missing (no connection has it
// open: the last one to close removes the log) is read as immutable, and one
// whose log exists is read without writing to its shared-memory file. A
// database in rollback-journal mode is read with the plain mode "ro".
std::string officialDatabaseURI(const std::string& path);

// Removes what a private copy directory can hold (the database under `name`
// and SQLite's companions of it) and then the directory itself; anything else
// in it keeps the directory in place. Failures are ignored.
void removeCodexPrivateCopy(const std::string& dir, const std::string& name);

// The same for a private copy directory that a stopped import left, which may
// also hold the temporary file (named with kHistoryTempPrefix) of a copy it
// never published, where the system names every new file.
void removeStaleCodexPrivateCopy(const std::string& dir, const std::string& name);

}  // namespace velnor
