#include "history/byte_copy.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "base/fs.h"
#include "base/system_error.h"

namespace velnor {

Status copyThroughBuffer(int in, int out, std::int64_t limit, const std::string& source, const std::string& target,
                         const CopyCheck& check) {
  constexpr std::int64_t kBufferSize = 1 << 20;
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, kBufferSize)));
  std::int64_t sinceCheck = 0;
  for (std::int64_t left = limit; left > 0;) {
    if (check && sinceCheck >= kCopyCheckBytes) {
      if (Status s = check(); !s.ok()) return s;
      sinceCheck = 0;
    }
    const std::size_t want = static_cast<std::size_t>(std::min(left, static_cast<std::int64_t>(buffer.size())));
    ssize_t n = ::read(in, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("read", source, errno);
    }
    if (n == 0) return {};
    left -= n;
    sinceCheck += n;
    if (Status s = writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)), target); !s) {
      return s;
    }
  }
  return {};
}

}  // namespace velnor
