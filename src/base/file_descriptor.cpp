#include "base/file_descriptor.h"

#include <cerrno>
#include <unistd.h>

#include "base/system_error.h"

namespace velnor {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Status FileDescriptor::close(std::string_view path) {
  if (fd_ < 0) return {};
  // The descriptor is gone after close() whatever it returns, EINTR included.
  const int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0) return systemError("close", path, errno);
  return {};
}

}  // namespace velnor
