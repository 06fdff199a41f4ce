/*
 * Opens a file first and judges it afterwards through its descriptor, so the check and all later
 * reads and appends concern the same file, even if the path is replaced meanwhile. read and
 * readRest share the descriptor's position and continue where the last one stopped; lastByte
 * leaves that position alone. The size taken at opening is not updated by later appends.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_faults.h"
#include "base/fs.h"
#include "base/regular_file.h"

namespace velnor {

Result<RegularFile> RegularFile::open(const std::string& path, RegularFileAccess access) {
  int flags = O_RDONLY;
  if (access == RegularFileAccess::append) {
    if (int injected = injectedFailure(FileStep::Create, path)) return systemError("open", path, injected);
    // Read access is asked for as well, so that lastByte works on a file opened for appending.
    flags = O_RDWR | O_APPEND | O_CREAT;
  }
  // O_NOFOLLOW refuses a link in the file's place; O_NONBLOCK keeps a pipe or
  // a device put there from stalling the open (and the reads, which a
  // regular file never blocks anyway).
  FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  auto notRegular = [&path] { return Error(errNotRegularFile, "open " + path + ": not a regular file"); };
  if (!file.valid()) {
    // ELOOP is how open reports a link met under O_NOFOLLOW, so it becomes the same refusal as any
    // other non-regular file.
    if (errno == ELOOP) return notRegular();
    return systemError("open", path, errno);
  }
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return systemError("fstat", path, errno);
  if (!S_ISREG(st.st_mode)) return notRegular();
  return RegularFile(std::move(file), path, static_cast<std::int64_t>(st.st_size));
}

Result<std::size_t> RegularFile::read(char* buffer, std::size_t size) {
  return readChunk(file_.get(), buffer, size, path_);
}

Result<std::string> RegularFile::readRest(std::size_t limit) {
  // A negative size is raised to 0 first, since the cast would turn it into an enormous unsigned
  // number.
  return readAll(file_.get(), limit, path_, static_cast<std::size_t>(std::max<std::int64_t>(size_, 0)));
}

Result<std::optional<char>> RegularFile::lastByte() {
  struct stat st;
  // The size is asked for afresh because the file may have grown or shrunk since it was opened.
  if (::fstat(file_.get(), &st) != 0) return systemError("fstat", path_, errno);
  if (st.st_size == 0) return std::optional<char>();
  char last = 0;
  for (;;) {
    const ssize_t n = ::pread(file_.get(), &last, 1, st.st_size - 1);
    if (n == 1) return std::optional<char>(last);
    if (n == 0) return std::optional<char>();  // cut short meanwhile
    if (errno != EINTR) return systemError("read", path_, errno);
  }
}

Status RegularFile::append(std::string_view bytes) {
  if (int injected = injectedFailure(FileStep::Write, path_)) return systemError("write", path_, injected);
  return writeAll(file_.get(), bytes, path_);
}

Status RegularFile::close() { return file_.close(path_); }

}  // namespace velnor
