#pragma once
// Hexadecimal digits, the one set of the program's helpers for them.

#include <cstdint>
#include <string>
#include <string_view>

namespace velnor {

// 0-9, a-f, A-F.
constexpr bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 0-9, a-f: the digits the program itself writes.
constexpr bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lower-case digit of `nibble` (0 to 15).
constexpr char lowerHexDigit(unsigned nibble) { return "0123456789abcdef"[nibble & 0x0f]; }

// The upper-case digit of `nibble` (0 to 15).
constexpr char upperHexDigit(unsigned nibble) { return "0123456789ABCDEF"[nibble & 0x0f]; }

// Every byte of `bytes` as two lower-case digits, the high nibble first.
inline std::string lowerHex(std::string_view bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += lowerHexDigit(b >> 4);
    out += lowerHexDigit(b);
  }
  return out;
}

}  // namespace velnor
