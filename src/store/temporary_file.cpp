#include "store/temporary_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "base/file_faults.h"
#include "base/fs.h"
#include "base/path.h"
#include "store/token.h"

namespace velnor {

namespace {

Status writeAll(int fd, std::string_view bytes, const std::string& name) {
  if (int injected = injectedFailure(FileStep::Write, name)) return systemError("write", name, injected);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", name, errno);
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Status TemporaryFile::sync() {
  if (int injected = injectedFailure(FileStep::Sync, path_)) return systemError("fsync", path_, injected);
  return syncFile(fd_.get(), path_);
}

Status TemporaryFile::close() {
  if (int injected = injectedFailure(FileStep::Close, path_)) {
    (void)fd_.close(path_);
    return systemError("close", path_, injected);
  }
  return fd_.close(path_);
}

Result<TemporaryFile> TemporaryFile::create(const std::string& dir, std::string_view prefix) {
  for (;;) {
    Result<std::uint64_t> number = randomNumber();
    if (!number) return number.error();
    std::string name = joinPath({dir, std::string(prefix) + std::to_string(*number)});
    if (int injected = injectedFailure(FileStep::Create, name)) return systemError("open", name, injected);
    FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.valid()) return TemporaryFile(std::move(name), std::move(fd));
    if (errno != EEXIST) return systemError("open", name, errno);
  }
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), fd_(std::move(other.fd_)) {}

Status TemporaryFile::writeAndClose(std::string_view bytes) {
  Status written = writeAll(fd_.get(), bytes, path_);
  // The content reaches the disk before a name is given to it.
  if (written) written = sync();
  Status closed = close();
  if (!written && !closed) return Error(written.error().text() + "\n" + closed.error().text());
  return written ? closed : written;
}

}  // namespace velnor
