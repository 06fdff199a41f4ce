// macOS: renamex_np with RENAME_SWAP swaps two names in one step. A file system
// without it (many network ones) answers ENOTSUP; EINVAL means the flag itself
// is unknown to the system.
#include <cerrno>
#include <stdio.h>  // renamex_np, RENAME_SWAP

#include "base/file_faults.h"
#include "base/fs.h"

namespace velnor {

Result<bool> exchangePaths(const std::string& a, const std::string& b) {
  int failure = injectedFailure(FileStep::Exchange, b);
  if (failure == 0) {
    if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0) return true;
    failure = errno;
  }
  if (failure == EINVAL || failure == ENOTSUP) return false;
  return systemError("exchange", b, failure);
}

}  // namespace velnor
