#pragma once
// A new file of the program's own under a temporary name in the directory of its
// target (base/new_file.h), written whole and flushed before it is published.
// The temporary name is removed when the object goes out of scope.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/new_file.h"

namespace velnor {

class TemporaryFile {
 public:
  // Creates `prefix` followed by a random decimal number in `dir`, exclusively
  // and owner-only (mode 0600), drawing another number while the name is taken.
  static Result<TemporaryFile> create(const std::string& dir, std::string_view prefix);

  const std::string& path() const { return file_.name(); }

  // Leaves the name in place when the object goes: for a caller that has moved
  // something of value under it.
  void keep() { file_.keep(); }

  // Writes all of `bytes`, flushes them to stable storage (so that a published
  // name never shows an empty file after a power cut) and closes the file. When
  // both the writing and the closing fail, the error holds both texts, joined by
  // a line feed.
  Status writeAndClose(std::string_view bytes);

  // Renames the file over `target`, replacing what is there.
  Status publishReplacing(const std::string& target) { return file_.publishReplacing(target); }

 private:
  explicit TemporaryFile(NewFile file) : file_(std::move(file)) {}

  NewFile file_;
};

}  // namespace velnor
