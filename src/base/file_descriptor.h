#pragma once
// An owned file descriptor: closed when its owner goes out of scope, so no error
// path needs cleanup code of its own.

#include <utility>

#include "base/error.h"

namespace velnor {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership: the caller closes the returned descriptor.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports the close's own failure (a write may only fail
  // there); `path` names the file in the error. Closing twice does nothing.
  Status close(std::string_view path);

 private:
  int fd_ = -1;
};

}  // namespace velnor
