#include "base/random.h"

namespace velnor {

Result<std::string> randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (Status s = secureRandom(raw.data(), raw.size()); !s) return s.error();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes);
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

Result<std::uint64_t> randomNumber() {
  std::uint64_t n = 0;
  if (Status s = secureRandom(&n, sizeof n); !s) return s.error();
  return n;
}

}  // namespace velnor
