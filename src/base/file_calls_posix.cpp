// POSIX: the calls of base/file_calls.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // rename

#include "base/file_calls.h"

namespace velnor {

int closeDescriptor(int fd) {
  // The descriptor is gone after close() whatever it returns, EINTR included.
  return ::close(fd) == 0 ? 0 : errno;
}

int readDescriptor(int fd, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    // EINTR means that the signal came before any byte was read, so repeating the call loses
    // nothing.
    if (errno != EINTR) return errno;
  }
}

// A successful call may take fewer bytes than `size`: of 100 bytes it may report 60 in `put`, and
// the other 40 are still the caller's to write.
int writeDescriptor(int fd, const char* data, std::size_t size, std::size_t& put) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) {
      put = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int createPrivateFile(const std::string& path, FileDescriptor& file) {
  // O_EXCL together with O_CREAT makes the check and the creation one step, and refuses a name
  // held by a link, even a dangling one. O_CLOEXEC keeps the descriptor out of programs started
  // later.
  file = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  return file.valid() ? 0 : errno;
}

int linkFile(const std::string& from, const std::string& to, bool followLinks) {
  for (;;) {
    // With flag 0 a symbolic link named by `from` is itself given the new name, not its target.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), followLinks ? AT_SYMLINK_FOLLOW : 0) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int renameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeName(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int removeEmptyDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

int makeDirectory(const std::string& path, unsigned mode) {
  // The process umask can still clear bits of `mode`.
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

}  // namespace velnor
