#pragma once
// How the history import puts a file into an isolated profile: the content is
// written to a new file beside the target and then published with a hard link,
// which, unlike a rename, never replaces a file that is already there.

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace velnor {

// Prefix of the import's temporary file names.
inline constexpr std::string_view kHistoryTempPrefix = ".velnor-history-";

// A file being written for the isolated profile, write-only with mode 0600, in
// the directory of its target, that gets the target's name only when it is
// whole. Where the file system allows it (Linux's O_TMPFILE), the file has no
// name at all until it is published, so a killed import leaves nothing behind
// and publishing changes the directory once; elsewhere it is created under
// ".velnor-history-<token>", a name removed (ignoring failure) when the owner
// goes, so that after a successful publish the target is the file's only name.
class HistoryNewFile {
 public:
  // Creates the file in `dir`, which must exist: a missing directory fails
  // with the system's does-not-exist error.
  static Result<HistoryNewFile> create(const std::string& dir);

  HistoryNewFile(HistoryNewFile&& other) noexcept;
  HistoryNewFile& operator=(HistoryNewFile&&) = delete;
  HistoryNewFile(const HistoryNewFile&) = delete;
  HistoryNewFile& operator=(const HistoryNewFile&) = delete;
  ~HistoryNewFile();

  int fd() const { return file_.get(); }
  // The file as error texts name it: its temporary path, or for a file
  // without a name the path it is linked from.
  const std::string& name() const { return name_; }

  // Writes all of `bytes` at the current offset.
  Status write(std::string_view bytes);

  // Closes the file and links it as `target`, retried while a signal
  // interrupts the link. True when linked; false when something already exists
  // at `target` (left as it is); otherwise an error, for the link one whose
  // text is "link <name> <target>: <reason>". Call at most once.
  Result<bool> publish(const std::string& target);

 private:
  HistoryNewFile(FileDescriptor file, std::string name, bool named)
      : file_(std::move(file)), name_(std::move(name)), named_(named) {}

  FileDescriptor file_;
  std::string name_;
  bool named_ = true;  // false for a file without a name
};

// Publishes the file at `temporary` as `target` with a hard link, retried while
// a signal interrupts it. True when linked; false when something already exists
// at `target` (left as it is); otherwise an error whose text is "link
// <temporary> <target>: <reason>".
Result<bool> linkHistoryFile(const std::string& temporary, const std::string& target);

}  // namespace velnor
