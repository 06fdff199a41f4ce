#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velnor {

struct Utf8Char {
  char32_t code;
  std::size_t length;  // bytes taken by the sequence
};

// The character at the start of `s` when it begins with a valid UTF-8 sequence
// (no overlong forms, surrogates or values above U+10FFFF); nothing otherwise.
std::optional<Utf8Char> decodeUtf8(std::string_view s);

}  // namespace velnor
