#include "sqlite/sqlite_uri.h"

#include "base/fs.h"

namespace velnor {

namespace {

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

// True when the database header says write-ahead log (format versions 2). A
// link in the database's place is not read.
bool inLogMode(const std::string& path) {
  Result<FileInfo> info = lstatPath(path);
  if (!info || !info->isRegular) return false;
  Result<std::string> header = readFilePrefix(path, 20);
  return header && header->size() == 20 && ((*header)[18] == 2 || (*header)[19] == 2);
}

}  // namespace

std::string sqliteURI(std::string_view path, std::string_view mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + path.size() + 16);
  for (unsigned char c : path) {
    if (keptInURI(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  uri += "?mode=";
  uri.append(mode);
  return uri;
}

std::string officialDatabaseURI(const std::string& path) {
  std::string uri = sqliteURI(path, "ro");
  if (!inLogMode(path)) return uri;
  if (lstatPath(path + "-wal").ok()) return uri + "&readonly_shm=1";
  return uri + "&immutable=1";
}

}  // namespace velnor
