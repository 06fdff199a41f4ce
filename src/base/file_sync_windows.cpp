// Windows: FlushFileBuffers reaches stable storage, one file at a time; a
// whole volume can be flushed only by an administrator.
#include <windows.h>

#include <cerrno>

#include "base/fs.h"
#include "base/win32.h"

namespace velnor {

Status syncFile(int fd, std::string_view path) {
  void* handle = descriptorHandle(fd);
  if (handle == nullptr) return systemError("fsync", path, EBADF);
  if (!::FlushFileBuffers(handle)) return windowsError("fsync", path, ::GetLastError());
  return {};
}

bool canSyncFileSystem() { return false; }

Status syncFileSystem(int fd, std::string_view path) { return syncFile(fd, path); }

}  // namespace velnor
