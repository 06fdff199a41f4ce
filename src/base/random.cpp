#include "base/random.h"

#include <cerrno>
#include <cstdlib>

#if defined(__APPLE__)
#include <stdlib.h>  // arc4random_buf
#else
#include <sys/random.h>
#endif

#include "base/fs.h"
#include "base/hex.h"

namespace velnor {

Status secureRandom(void* buffer, std::size_t size) {
#if defined(__APPLE__)
  arc4random_buf(buffer, size);
  return {};
#else
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("getrandom", "", errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
#endif
}

Result<std::string> randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (Status s = secureRandom(raw.data(), raw.size()); !s) return s.error();
  return lowerHex(raw);
}

Result<std::uint64_t> randomNumber() {
  std::uint64_t n = 0;
  if (Status s = secureRandom(&n, sizeof n); !s) return s.error();
  return n;
}

}  // namespace velnor
