/*
 * Opens a lock file and tries an exclusive flock on its descriptor without waiting. The lock lives
 * as long as the open file, so the returned object must be kept while the lock is needed.
 */
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "base/fs.h"
#include "base/lock_file.h"
#include "base/path.h"

namespace velnor {

namespace {

int openLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

}  // namespace

Result<LockFile> LockFile::open(const std::string& path) {
  FileDescriptor file(openLockFile(path));
  // O_CREAT supplies a missing file itself, so ENOENT suggests a missing directory; the open is
  // retried once.
  if (!file.valid() && errno == ENOENT) {
    if (Status made = makeDirs(dirName(path), 0700); !made.ok()) return made.error();
    file = FileDescriptor(openLockFile(path));
  }
  if (!file.valid()) return systemError("open", path, errno);
  return LockFile(std::move(file), path);
}

Result<bool> LockFile::tryLock() {
  for (;;) {
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return systemError("flock", path_, errno);
  }
}

}  // namespace velnor
