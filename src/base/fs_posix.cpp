// POSIX: file status, permission bits and the reading of a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.h"
#include "base/file_faults.h"
#include "base/file_time.h"
#include "base/fs.h"

namespace velnor {

namespace {

// isLink can be true only for a status from lstat, since stat and fstat describe what a link leads
// to.
FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.isLink = S_ISLNK(st.st_mode);
  info.isDir = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  // Drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes 0644.
  info.mode = st.st_mode & 07777;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.size = static_cast<std::int64_t>(st.st_size);
  info.modifiedNs = modificationTimeNs(st);
  return info;
}

}  // namespace

// Opening does not block, so a FIFO without a writer is refused like any other
// file that is not regular.
Result<std::string> readFileUpTo(const std::string& path, std::size_t limit) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  struct stat st;
  // Checks the open descriptor, not the path, so the file judged here is the one read even if the
  // name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return Error("read " + path + ": not a regular file");
  // The size is only a hint for the first buffer: a file that reports 0, as many in /proc do, is
  // still read to its end.
  return readAll(fd.get(), limit, path, static_cast<std::size_t>(st.st_size));
}

Status changeMode(const std::string& path, mode_t mode) {
  // Unlike the mode given when a file is created, this one is not narrowed by the umask.
  if (::chmod(path.c_str(), mode) != 0) return systemError("chmod", path, errno);
  return {};
}

Result<FileInfo> lstatPath(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return systemError("lstat", path, errno);
  return infoOf(st);
}

Result<std::optional<FileInfo>> lstatIfPresent(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return std::optional<FileInfo>(infoOf(st));
  // A missing parent gives ENOENT too and counts as nothing there; other failures, such as ENOTDIR
  // or EACCES, stay errors.
  if (errno == ENOENT) return std::optional<FileInfo>();
  return systemError("lstat", path, errno);
}

Result<FileInfo> statPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return systemError("stat", path, errno);
  return infoOf(st);
}

bool isPipeOrSocket(int fd) {
  struct stat st;
  // A descriptor whose status cannot be read gives false.
  return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

Status syncFileSystemAt(const std::string& dir) {
  if (int injected = injectedFailure(FileStep::Sync, dir)) return systemError("syncfs", dir, injected);
  // Any open descriptor on the file system will do for the flush; O_DIRECTORY makes the open fail
  // if `dir` is something else.
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", dir, errno);
  return syncFileSystem(fd.get(), dir);
}

Status syncDirectory(const std::string& dir) {
  traceFileStep(FileStep::Sync, dir);
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", dir, errno);
  // This flushes the directory's entries, not the contents of the files they name, so call it
  // after the rename or creation it is to preserve.
  return syncFile(fd.get(), dir);
}

}  // namespace velnor
