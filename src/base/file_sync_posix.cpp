// Linux and other POSIX systems: fsync reaches stable storage. Linux also
// flushes a whole file system at once (syncfs): cheaper than a flush per file
// when many new files must reach the disk before one thing that names them.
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

bool canSyncFileSystem() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}

Status syncFileSystem(int fd, std::string_view path) {
#if defined(__linux__)
  if (::syncfs(fd) != 0) return systemError("syncfs", path, errno);
  return {};
#else
  return syncFile(fd, path);
#endif
}

}  // namespace velnor
