// Linux and other POSIX systems: fsync reaches stable storage.
#include <cerrno>
#include <unistd.h>

#include "base/fs.h"

namespace velnor {

Status syncFile(int fd, std::string_view path) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return systemError("fsync", path, errno);
  }
  return {};
}

}  // namespace velnor
