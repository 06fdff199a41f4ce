// macOS: fsync only hands the data to the drive, whose cache may still lose it;
// F_FULLFSYNC asks the drive to write it out. Some file systems (network ones)
// refuse F_FULLFSYNC, and fsync is then the best there is.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/fs.h"

namespace velnor {

Status syncFile(int fd, std::string_view path) {
  if (::fcntl(fd, F_FULLFSYNC) == 0) return {};
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return systemError("fsync", path, errno);
  }
  return {};
}

// No call flushes a whole file system: each new file is flushed by itself.
bool canSyncFileSystem() { return false; }

Status syncFileSystem(int fd, std::string_view path) { return syncFile(fd, path); }

}  // namespace velnor
