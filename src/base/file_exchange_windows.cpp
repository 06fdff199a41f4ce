// Windows has no call that swaps two names in one step (ReplaceFile moves the
// replaced file aside under a third name, which is not the same): every swap
// is unsupported, and callers do without.
#include <cerrno>

#include "base/file_faults.h"
#include "base/fs.h"

namespace velnor {

Result<bool> exchangePaths(const std::string&, const std::string& b) {
  const int failure = injectedFailure(FileStep::Exchange, b);
  if (failure == 0 || failure == EINVAL || failure == ENOSYS || failure == ENOTSUP) return false;
  return systemError("exchange", b, failure);
}

}  // namespace velnor
