/*
 * Closes an owned descriptor once at most: destruction, move assignment and explicit close each
 * act only on a non-negative number.
 */
#include "base/file_descriptor.h"

#include "base/file_calls.h"
#include "base/system_error.h"

namespace velnor {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) (void)closeDescriptor(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)closeDescriptor(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Status FileDescriptor::close(std::string_view path) {
  if (fd_ < 0) return {};
  // The member becomes -1 before the close runs, so the destructor does not repeat a failed close.
  if (int failure = closeDescriptor(std::exchange(fd_, -1))) return systemError("close", path, failure);
  return {};
}

}  // namespace velnor
