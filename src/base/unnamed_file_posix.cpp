// Linux: O_TMPFILE makes a file without a name in a directory. It is linked
// through its descriptor's entry under /proc, which needs no privilege (linking
// the descriptor itself does on most kernels); without /proc, or on a system
// without O_TMPFILE, there are no unnamed files.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/unnamed_file.h"

namespace velnor {

int openUnnamedFile(const std::string& dir, FileDescriptor& file, std::string& linkPath) {
#if defined(O_TMPFILE)
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  if (!procMounted) return EOPNOTSUPP;
  FileDescriptor opened(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!opened.valid()) {
    // Not on this file system or kernel.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return EOPNOTSUPP;
    return errno;
  }
  linkPath = "/proc/self/fd/" + std::to_string(opened.get());
  file = std::move(opened);
  return 0;
#else
  (void)dir;
  (void)file;
  (void)linkPath;
  return EOPNOTSUPP;
#endif
}

}  // namespace velnor
