#pragma once
// The lock that keeps two imports from running on one desktop profile at the
// same time: a lock file of the profile (base/lock_file.h), released when its
// holder goes, also when the process is killed.

#include <optional>
#include <string>

#include "base/error.h"
#include "base/lock_file.h"
#include "history/history_deadline.h"

namespace velnor {

class HistoryImportLock {
 public:
  // Takes the lock on the file `path` (created 0600, with its directory, when
  // missing; a link in its place refused). While another import holds it,
  // tries again until `deadline` passes, and then gives none. An error when the
  // file cannot be opened or locked.
  static Result<std::optional<HistoryImportLock>> take(const std::string& path, const HistoryDeadline& deadline);

 private:
  explicit HistoryImportLock(LockFile file) : file_(std::move(file)) {}

  LockFile file_;
};

}  // namespace velnor
