#include "history/codex/codex_official_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/directory_listing.h"
#include "base/path.h"
#include "base/system_error.h"
#include "history/history_copy.h"
#include "sqlite/sqlite_uri.h"

namespace velnor {

const Sentinel errOfficialCodexDatabaseRefused{"official Codex database refused"};

namespace {

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Whether the companion `path` is there; refused when it is there as anything
// but a regular file.
Result<bool> companionPresent(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return systemError("lstat", path, errno);
  }
  if (!S_ISREG(st.st_mode)) return Error(errOfficialCodexDatabaseRefused, path + " is not a regular file");
  return true;
}

}  // namespace

void removeCodexPrivateCopy(const std::string& dir, const std::string& name) {
  const std::string base = joinPath({dir, name});
  ::unlink(base.c_str());
  for (const char* suffix : kCompanions) ::unlink((base + suffix).c_str());
  ::rmdir(dir.c_str());
}

void removeStaleCodexPrivateCopy(const std::string& dir, const std::string& name) {
  if (Result<std::vector<DirectoryEntry>> entries = listDirectory(dir); entries.ok()) {
    for (const DirectoryEntry& entry : *entries) {
      if (entry.kind == EntryKind::Regular && entry.name.starts_with(kHistoryTempPrefix)) {
        ::unlink(joinPath({dir, entry.name}).c_str());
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
  if (!*log || *shared) return OfficialCodexDatabase(officialDatabaseURI(path), {}, {});

  const std::string name = baseName(path);
  if (::mkdir(privateDir.c_str(), 0700) != 0) return systemError("mkdir", privateDir, errno);
  OfficialCodexDatabase copy(std::string(), privateDir, name);  // removes the directory on a failure
  const std::string target = joinPath({privateDir, name});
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
