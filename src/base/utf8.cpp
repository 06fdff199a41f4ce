/*
 * Decodes UTF-8 strictly, one character at a time, and builds validation and white space trimming
 * on that. decodeUtf8 looks only at the start of its input, so validUtf8 steps forward by each
 * decoded length, and trimSpace tries several starts to find the last character.
 */
#include "base/utf8.h"

namespace velnor {

std::optional<Utf8Char> decodeUtf8(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length;
  char32_t code;
  char32_t least;
  if (lead < 0x80) return Utf8Char{lead, 1};
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, values past the Unicode range and surrogates. The bytes C0 80 decode
  // to 0, below the least value 0x80 for two bytes, so they are not accepted as a second spelling
  // of NUL.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Utf8Char{code, length};
}

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::optional<Utf8Char> ch = decodeUtf8(s.substr(i));
    if (!ch) return false;
    i += ch->length;
  }
  return true;
}

namespace {

bool isSpace(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The length of the white space character that ends `s`, or 0.
std::size_t trailingSpace(std::string_view s) {
  // A UTF-8 sequence is at most four bytes long; try each start.
  for (std::size_t length = 1; length <= 4 && length <= s.size(); ++length) {
    std::optional<Utf8Char> ch = decodeUtf8(s.substr(s.size() - length));
    // The character must reach exactly to the end. For U+3000 (E3 80 80) lengths 1 and 2 start on
    // continuation bytes and fail, and 3 matches.
    if (ch && ch->length == length) return isSpace(ch->code) ? length : 0;
  }
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  for (;;) {
    std::optional<Utf8Char> ch = decodeUtf8(s);
    // Malformed bytes end the trimming and stay in the text.
    if (!ch || !isSpace(ch->code)) break;
    s.remove_prefix(ch->length);
  }
  while (std::size_t length = trailingSpace(s)) s.remove_suffix(length);
  return s;
}

}  // namespace velnor
