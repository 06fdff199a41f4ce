#pragma once
// ASCII letter case, the one lowercaser of the program: for identifiers,
// environment names and file extensions, never for text in other scripts.

#include <string>
#include <string_view>

namespace velnor {

// `c` with A-Z turned into a-z; every other byte as it is.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `s` with A-Z turned into a-z.
inline std::string asciiLowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

}  // namespace velnor
