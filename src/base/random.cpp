/*
 * Turns bytes from secureRandom into hexadecimal text or a number; a failed draw returns its
 * error, never a partly filled value.
 */
#include "base/random.h"

#include "base/hex.h"

namespace velnor {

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
