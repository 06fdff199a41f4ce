/*
 * Walks the text one UTF-8 character at a time, copying what is printable and writing controls,
 * undecodable bytes and backslashes as escapes.
 */
#include "base/visible_text.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace velnor {

namespace {

void appendEscapedByte(std::string& out, char byte) {
  const auto value = static_cast<unsigned char>(byte);
  out += "\\x";
  out += lowerHexDigit(value >> 4);
  out += lowerHexDigit(value);
}

bool control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<Utf8Char> ch = decodeUtf8(text.substr(i));
    // An undecodable byte is taken alone, so a valid character right after it is still recognised
    // and kept.
    const std::size_t length = ch ? ch->length : 1;
    if (!ch || control(ch->code)) {
      for (std::size_t b = i; b < i + length; ++b) appendEscapedByte(out, text[b]);
    } else if (ch->code == U'\\') {
      out += "\\\\";
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace velnor
