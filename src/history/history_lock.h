#pragma once
// The lock that keeps two imports from running on one desktop profile at the
// same time: an advisory lock (flock) on a file of the profile, released when
// its holder goes, also when the process is killed.

#include <optional>
#include <string>

#include "base/error.h"
#include "base/file_descriptor.h"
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
  explicit HistoryImportLock(FileDescriptor file) : file_(std::move(file)) {}

  FileDescriptor file_;
};

}  // namespace velnor
