/*
 * Builds a SQLite URI filename byte by byte, escaping whatever could be read as URI syntax, then
 * appends the open mode.
 */
#include "sqlite/sqlite_uri.h"

#include "base/hex.h"

namespace velnor {

namespace {

// '?', '#' and '%' must stay out of this list: unescaped, they would start the query or fragment
// or a false escape.
bool keptInURI(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string sqliteURI(std::string_view path, std::string_view mode) {
  std::string uri = "file://";
  uri.reserve(uri.size() + path.size() + 16);
  // Unsigned, so a byte such as 0xC3 shifts to 12, not a negative number.
  for (unsigned char c : path) {
    if (keptInURI(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += upperHexDigit(c >> 4);
      uri += upperHexDigit(c);
    }
  }
  uri += "?mode=";
  uri.append(mode);
  return uri;
}

}  // namespace velnor
