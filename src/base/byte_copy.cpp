/*
 * Alternates one read with one full write until the source ends or the limit is spent, keeping at
 * most 1 MiB in memory.
 */
#include "base/byte_copy.h"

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
  // A limit of 10 gets a 10-byte buffer; zero or less still gets one byte, though the loop then
  // never runs.
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, kBufferSize)));
  std::int64_t sinceCheck = 0;
  for (std::int64_t left = limit; left > 0;) {
    // Asked before a read, so a copy of exactly 16 MiB finishes unasked.
    if (check && sinceCheck >= kCopyCheckBytes) {
      if (Status s = check(); !s.ok()) return s;
      sinceCheck = 0;
    }
    const std::size_t want = static_cast<std::size_t>(std::min(left, static_cast<std::int64_t>(buffer.size())));
    Result<std::size_t> n = readChunk(in, buffer.data(), want, source);
    if (!n.ok()) return n.error();
    // An end before `limit` is success, and the caller isn't told the count.
    if (*n == 0) return {};
    left -= static_cast<std::int64_t>(*n);
    sinceCheck += static_cast<std::int64_t>(*n);
    if (Status s = writeAll(out, std::string_view(buffer.data(), *n), target); !s) {
      return s;
    }
  }
  return {};
}

}  // namespace velnor
