// Windows: BCryptGenRandom with the system's preferred generator, the
// cryptographically secure source of Windows 10 and later.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cerrno>

#include "base/random.h"
#include "base/system_error.h"

namespace velnor {

Status secureRandom(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1U << 30));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return systemError("BCryptGenRandom", "", EIO);
    }
    bytes += chunk;
    size -= chunk;
  }
  return {};
}

}  // namespace velnor
