#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "base/byte_copy.h"
#include "base/file_faults.h"
#include "base/system_error.h"

namespace velnor {

namespace {

// Errors of copy_file_range that mean "not between these two files": the
// buffered copy takes over from where it stopped.
bool offloadRefused(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM || err == EBADF ||
         err == ETXTBSY;
}

}  // namespace

Status copyDescriptorBytes(int in, int out, std::int64_t limit, const std::string& source, const std::string& target,
                           std::int64_t seenSize, const CopyCheck& check) {
  if (int injected = injectedFailure(FileStep::Write, target)) return systemError("write", target, injected);
  // copy_file_range lets the kernel move the bytes without a trip through user
  // space, and shares extents on file systems that can (Btrfs, XFS). A copy
  // that is checked goes in pieces no larger than the check's interval.
  const std::int64_t chunk = check ? kCopyCheckBytes : std::int64_t{1} << 30;
  std::int64_t left = limit;
  std::int64_t sinceCheck = 0;
  while (left > 0) {
    if (check && sinceCheck >= kCopyCheckBytes) {
      if (Status s = check(); !s.ok()) return s;
      sinceCheck = 0;
    }
    const std::int64_t want = std::min(left, chunk);
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(want), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (offloadRefused(errno)) break;
      // The error may come from either side; both names help the reader.
      return systemError("copy", source + " to " + target, errno);
    }
    // Some file systems answer 0 at once for files that do hold data; like
    // cp, read those through the buffer instead.
    if (n == 0) {
      if (left == limit) break;
      return {};
    }
    left -= n;
    sinceCheck += n;
    if (n < want && limit - left == seenSize) return {};
  }
  if (left == 0) return {};
  return copyThroughBuffer(in, out, left, source, target, check);
}

}  // namespace velnor
