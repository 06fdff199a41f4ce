// Linux: renameat2 with RENAME_EXCHANGE swaps two names in one step. File
// systems without it answer EINVAL, kernels without renameat2 ENOSYS. Where
// the C library declares no such call (other POSIX systems), every swap is
// unsupported.
#include <cerrno>
#include <stdio.h>  // renameat2, RENAME_EXCHANGE (GNU)
#include <fcntl.h>

#include "base/file_faults.h"
#include "base/fs.h"

namespace velnor {

Result<bool> exchangePaths(const std::string& a, const std::string& b) {
  int failure = injectedFailure(FileStep::Exchange, b);
#ifdef RENAME_EXCHANGE
  if (failure == 0) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    failure = errno;
  }
#else
  if (failure == 0) failure = ENOSYS;
#endif
  if (failure == EINVAL || failure == ENOSYS || failure == ENOTSUP) return false;
  return systemError("exchange", b, failure);
}

}  // namespace velnor
