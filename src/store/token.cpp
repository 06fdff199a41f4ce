#include "store/token.h"

#include "base/random.h"

namespace velnor {

Result<std::string> token() {
  unsigned char bytes[32];
  if (Status s = secureRandom(bytes, sizeof bytes); !s) return s.error();
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

Result<std::uint64_t> randomNumber() {
  std::uint64_t n = 0;
  if (Status s = secureRandom(&n, sizeof n); !s) return s.error();
  return n;
}

}  // namespace velnor
