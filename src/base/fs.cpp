#include "base/fs.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/file_faults.h"
#include "base/file_time.h"
#include "base/path.h"

namespace velnor {

namespace {

// Reads up to `limit` bytes of a regular file. Opening does not block, so a FIFO
// without a writer is refused like any other file that is not regular.
Result<std::string> readUpTo(const std::string& path, std::size_t limit) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return Error("read " + path + ": not a regular file");
  return readAll(fd.get(), limit, path, static_cast<std::size_t>(st.st_size));
}

FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.isLink = S_ISLNK(st.st_mode);
  info.isDir = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.mode = st.st_mode & 07777;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.size = st.st_size;
  info.modifiedNs = modificationTimeNs(st);
  return info;
}

}  // namespace

Result<std::string> readAll(int fd, std::size_t limit, std::string_view name, std::size_t expectedSize) {
  // One byte more than expected, so that the end is seen without growing.
  std::string data(std::min(limit, std::max<std::size_t>(expectedSize, 4096 - 1) + 1), '\0');
  std::size_t used = 0;
  while (used < limit) {
    if (used == data.size()) data.resize(std::min(limit, data.size() * 2));
    Result<std::size_t> n = readChunk(fd, data.data() + used, data.size() - used, name);
    if (!n.ok()) return n.error();
    if (*n == 0) break;
    used += *n;
  }
  data.resize(used);
  return data;
}

Result<std::size_t> readChunk(int fd, char* buffer, std::size_t size, std::string_view name) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return systemError("read", name, errno);
  }
}

Status writeAll(int fd, std::string_view bytes, std::string_view name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", name, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::string> readFile(const std::string& path) {
  Result<std::string> data = readUpTo(path, kReadLimit + 1);
  if (data.ok() && data->size() > kReadLimit) {
    return Error("read " + path + ": larger than " + std::to_string(kReadLimit >> 20) + " MiB");
  }
  return data;
}

Result<std::string> readFilePrefix(const std::string& path, std::size_t limit) { return readUpTo(path, limit); }

Status makeDirs(const std::string& dir, mode_t mode) {
  std::string clean = cleanPath(dir);
  struct stat st;
  if (::stat(clean.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return systemError("mkdir", clean, ENOTDIR);
  }
  std::string parent = dirName(clean);
  if (parent != clean) {
    if (Status s = makeDirs(parent, mode); !s.ok()) return s;
  }
  if (int injected = injectedFailure(FileStep::MakeDirectory, clean)) return systemError("mkdir", clean, injected);
  if (::mkdir(clean.c_str(), mode) != 0 && errno != EEXIST) {
    return systemError("mkdir", clean, errno);
  }
  return {};
}

Status changeMode(const std::string& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) return systemError("chmod", path, errno);
  return {};
}

Status removeFile(const std::string& path) {
  if (int injected = injectedFailure(FileStep::Remove, path)) return systemError("remove", path, injected);
  if (::unlink(path.c_str()) != 0) return systemError("remove", path, errno);
  return {};
}

void discardFile(const std::string& path) { ::unlink(path.c_str()); }

Status makeNewDirectory(const std::string& dir, unsigned mode) {
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0) return systemError("mkdir", dir, errno);
  return {};
}

Status removeDirectory(const std::string& dir) {
  if (::rmdir(dir.c_str()) != 0) return systemError("rmdir", dir, errno);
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
  if (errno == ENOENT) return std::optional<FileInfo>();
  return systemError("lstat", path, errno);
}

Result<FileInfo> statPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return systemError("stat", path, errno);
  return infoOf(st);
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status syncDirectory(const std::string& dir) {
  traceFileStep(FileStep::Sync, dir);
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", dir, errno);
  return syncFile(fd.get(), dir);
}

Status syncFileSystemAt(const std::string& dir) {
  if (int injected = injectedFailure(FileStep::Sync, dir)) return systemError("syncfs", dir, injected);
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", dir, errno);
  return syncFileSystem(fd.get(), dir);
}

}  // namespace velnor
