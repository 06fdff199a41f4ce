// Linux and other POSIX systems: getrandom draws from the kernel's
// cryptographically secure source.
#include <sys/random.h>

#include <cerrno>

#include "base/random.h"
#include "base/system_error.h"

namespace velnor {

Status secureRandom(void* buffer, std::size_t size) {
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
}

}  // namespace velnor
