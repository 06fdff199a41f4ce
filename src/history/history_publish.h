#pragma once
// How the history import puts a file into an isolated profile: the content is
// written to an exclusively created temporary file beside the target and then
// published with a hard link, which, unlike a rename, never replaces a file
// that is already there.

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace velnor {

// Prefix of the import's temporary files.
inline constexpr std::string_view kHistoryTempPrefix = ".velnor-history-";

// A temporary name ".velnor-history-<token>" in a directory. The name is
// removed (ignoring failure) when its owner goes away, whether or not a file
// was created under it; after a successful link the target stays the file's
// only name.
class HistoryTempFile {
 public:
  // A fresh name in `dir`; fails only when the random source does.
  static Result<HistoryTempFile> in(std::string_view dir);

  ~HistoryTempFile();
  HistoryTempFile(HistoryTempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  HistoryTempFile& operator=(HistoryTempFile&&) = delete;
  HistoryTempFile(const HistoryTempFile&) = delete;
  HistoryTempFile& operator=(const HistoryTempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit HistoryTempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Creates `path` exclusively, write-only with mode 0600, and writes `bytes`
// into it. A partly written file stays for the caller's temporary owner to
// remove.
Status writeNewHistoryFile(const std::string& path, std::string_view bytes);

// Publishes `temporary` as `target` with a hard link, retried while a signal
// interrupts it. True when linked; false when something already exists at
// `target` (left as it is); otherwise an error whose text is "link <temporary>
// <target>: <reason>".
Result<bool> linkHistoryFile(const std::string& temporary, const std::string& target);

}  // namespace velnor
