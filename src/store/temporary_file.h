#pragma once
// A new file of the program's own, written whole under a temporary name in the
// directory of its target and only then published under the target's name, by a
// rename (replacing) or a hard link (never replacing). The temporary name is
// removed when the object goes out of scope, so no way out leaves it behind;
// after a rename it no longer exists and the removal does nothing.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace velnor {

class TemporaryFile {
 public:
  // Creates `prefix` followed by a random decimal number in `dir`, exclusively
  // and owner-only (mode 0600), drawing another number while the name is taken.
  static Result<TemporaryFile> create(const std::string& dir, std::string_view prefix);

  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }

  // Leaves the name in place when the object goes: for a caller that has moved
  // something of value under it.
  void keep() { path_.clear(); }

  // Writes all of `bytes`, flushes them to stable storage (so that a published
  // name never shows an empty file after a power cut) and closes the file. When
  // both the writing and the closing fail, the error holds both texts, joined by
  // a line feed.
  Status writeAndClose(std::string_view bytes);

 private:
  TemporaryFile(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  Status sync();
  Status close();

  std::string path_;
  FileDescriptor fd_;
};

}  // namespace velnor
