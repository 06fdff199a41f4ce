#pragma once
// A regular file opened for one of the program's own reads or appends, taken
// only as itself: never through a symbolic link in its place, and never
// waiting on a pipe or a device put there (regular_file_posix.cpp). The files
// other programs keep (the official desktop profiles) are read this way, and
// so are the few files the program appends to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace velnor {

// Every refusal of something that is not a regular file is(errNotRegularFile);
// its text is "open PATH: not a regular file".
extern const Sentinel errNotRegularFile;
// A file larger than a read allows is(errFileTooLarge); its text is
// "read PATH: larger than N bytes".
extern const Sentinel errFileTooLarge;

enum class RegularFileAccess {
  read,
  append,  // writes go to the end; a missing file is created private to the user
};

class RegularFile {
 public:
  // Opens `path`. Anything but a regular file there, a symbolic link included,
  // is refused (errNotRegularFile); other failures are the system's ("open
  // PATH: reason", errNotExist for a missing file). Opening for an append is a
  // step that tests may fail (base/file_faults.h), as a creation.
  static Result<RegularFile> open(const std::string& path, RegularFileAccess access);

  const std::string& path() const { return path_; }
  // The size the file had when it was opened.
  std::int64_t size() const { return size_; }
  // The descriptor, for a copy that reads from it (byte_copy.h, file_clone.h).
  int descriptor() const { return file_.get(); }

  // Reads the next bytes, at most `size` of them, into `buffer` (one read, a
  // signal's interruption retried): how many; 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t size);

  // Reads on until the end of the file or `limit` bytes, whichever comes first.
  Result<std::string> readRest(std::size_t limit);

  // The file's last byte as it is now; none for an empty file.
  Result<std::optional<char>> lastByte();

  // Appends all of `bytes`, a write step that tests may fail.
  Status append(std::string_view bytes);

  // Closes now and gives the close's own error.
  Status close();

 private:
  RegularFile(FileDescriptor file, std::string path, std::int64_t size)
      : file_(std::move(file)), path_(std::move(path)), size_(size) {}

  FileDescriptor file_;
  std::string path_;
  std::int64_t size_ = 0;
};

// Reads the regular file at `path` whole. Its status is looked at first,
// without following a link ("lstat PATH: reason" when that fails, errNotExist
// for a missing file): anything but a regular file is errNotRegularFile, and a
// file larger than `limit` bytes is errFileTooLarge, also one that grew past
// `limit` while it was read.
Result<std::string> readRegularFile(const std::string& path, std::int64_t limit);

}  // namespace velnor
