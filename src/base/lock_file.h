#pragma once
// A file that processes lock to take turns (lock_file_posix.cpp): an advisory
// exclusive lock, which only those that ask for it respect, released when its
// holder closes the file, also when the process is killed.

#include <string>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace velnor {

class LockFile {
 public:
  // Opens the lock file `path` without taking the lock: created private to the
  // user, with its missing parent directories, when it is missing; a link in
  // its place is refused, and a pipe or a device there cannot stall the open.
  static Result<LockFile> open(const std::string& path);

  // Takes the lock when no one holds it: true when taken (held until the
  // object goes), false when another holds it.
  Result<bool> tryLock();

 private:
  LockFile(FileDescriptor file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  FileDescriptor file_;
  std::string path_;
};

}  // namespace velnor
