#include "base/file_clone.h"

#include <cerrno>

namespace velnor {

bool cloneRefused(int err) {
  // ENOTSUP and EOPNOTSUPP differ on macOS; EINVAL and EPERM are what some
  // file systems answer for a clone they do not offer.
  return err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV || err == ENOSYS || err == EINVAL || err == EPERM;
}

}  // namespace velnor
