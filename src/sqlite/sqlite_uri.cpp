/*
 * Turns file paths into SQLite URI filenames. For an official database it first looks at the disk,
 * and the format bytes in the file's header and the presence of a "-wal" file beside it decide
 * which parameter follows the mode.
 */
#include "sqlite/sqlite_uri.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// True when the database header says write-ahead log (format versions 2).
bool inLogMode(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW makes it fail when the last
  // path component is a symbolic link. A failed open counts as not in log mode.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char header[20];
  ssize_t n;
  do {
    n = ::pread(fd, header, sizeof header, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // A file shorter than 20 bytes, such as an empty one, gives a smaller count and is not in log
  // mode.
  return n == static_cast<ssize_t>(sizeof header) && (header[18] == 2 || header[19] == 2);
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
      // A '?' in the path is byte 0x3F and becomes "%3F" (0x3F >> 4 is 3, 0x3F & 15 is 15, hence
      // 'F'), so it cannot start the query part early.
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
  struct stat st;
  if (::lstat((path + "-wal").c_str(), &st) == 0) return uri + "&readonly_shm=1";
  return uri + "&immutable=1";
}

}  // namespace velnor
