// The quoting of values in the managed Continue profile.
//
// Invariants:
// - the quoted text is one line of valid UTF-8 in double quotes, with no control
//   character, line or paragraph separator, byte order mark or other invisible
//   format character left raw;
// - reading it back as a YAML double-quoted scalar gives the original text,
//   where each byte that is not UTF-8 reads as the character of that number
//   (YAML's \x escape names a character, not a byte);
// - the profile built from any key, model and base has eleven lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "service/continue_profile.h"

using namespace velnor;

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What a YAML reader makes of `text` passed through the quoting.
std::string expected(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (std::optional<Utf8Char> c = decodeUtf8(text.substr(i))) {
      out.append(text.substr(i, c->length));
      i += c->length;
    } else {
      appendUtf8(out, static_cast<unsigned char>(text[i]));
      ++i;
    }
  }
  return out;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the quoting writes lower case only
}

// A YAML double-quoted scalar read back; nothing when it is not one.
std::optional<std::string> unquote(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (q[i] == '"') return std::nullopt;
    if (q[i] != '\\') {
      out += q[i];
      continue;
    }
    if (++i == q.size()) return std::nullopt;
    int digits = 0;
    switch (q[i]) {
      case '"':
        out += '"';
        continue;
      case '\\':
        out += '\\';
        continue;
      case 'a':
        out += '\a';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'v':
        out += '\v';
        continue;
      case 'x':
        digits = 2;
        break;
      case 'u':
        digits = 4;
        break;
      case 'U':
        digits = 8;
        break;
      default:
        return std::nullopt;
    }
    char32_t code = 0;
    for (int d = 0; d < digits; ++d) {
      if (i + 1 >= q.size()) return std::nullopt;
      int v = hex(q[++i]);
      if (v < 0) return std::nullopt;
      code = code * 16 + static_cast<char32_t>(v);
    }
    appendUtf8(out, code);
  }
  return out;
}

bool invisible(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string quoted = yamlQuote(text);

  for (std::size_t i = 0; i < quoted.size();) {
    std::optional<Utf8Char> c = decodeUtf8(std::string_view(quoted).substr(i));
    FUZZ_CHECK(c.has_value());
    FUZZ_CHECK(!invisible(c->code));
    i += c->length;
  }
  const std::optional<std::string> back = unquote(quoted);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == expected(text));

  // Split the input three ways for the whole profile.
  const std::size_t a = size / 3, b = 2 * size / 3;
  const std::string profile = continueProfile(text.substr(0, a), text.substr(a, b - a), text.substr(b));
  FUZZ_CHECK(std::count(profile.begin(), profile.end(), '\n') == 11 && profile.back() == '\n');
  return 0;
}
