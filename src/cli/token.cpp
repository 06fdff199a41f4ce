/*
 * Draws from the secure random source, with must ending the process on failure, so callers have no
 * error to check.
 */
#include "cli/token.h"

#include "base/random.h"
#include "cli/must.h"

namespace velnor {

std::string token() {
  unsigned char bytes[32];
  must(secureRandom(bytes, sizeof bytes));
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : bytes) {
    // The high half comes first: 0x3F gives "3f".
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

std::uint64_t randomNumber() {
  std::uint64_t n = 0;
  must(secureRandom(&n, sizeof n));
  return n;
}

}  // namespace velnor
