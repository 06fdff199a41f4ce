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

// True when all of `s` is valid UTF-8.
bool validUtf8(std::string_view s);

// `s` without the white space at both ends: the ASCII blanks (space, tab, line
// feed, vertical tab, form feed, carriage return) and the other Unicode
// White_Space characters (such as U+00A0 and U+3000) when encoded as UTF-8.
std::string_view trimSpace(std::string_view s);

}  // namespace velnor
