#pragma once
// The one way the program makes a new file and gives it its name. The content is
// written to a new file in the directory of its target, and only when it is
// whole does the file get the target's name: by a rename, which replaces what is
// there (the program's own files), or by a hard link, which never replaces
// anything (copies into a desktop profile, files someone else may create). Readers
// therefore never see half a file, and a failure leaves the target as it was.
//
// The new file is write-only with mode 0600. It is either unnamed until it is
// published (where asked and the system allows it: Linux's O_TMPFILE, so a
// killed process leaves nothing behind), or created exclusively under
// <prefix><random> in the target's directory; that temporary name is removed
// (ignoring failure) when the owner goes, so no way out leaves it behind.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace velnor {

// The random part of a temporary name.
enum class TempSuffix {
  number,  // a random unsigned 64-bit number in decimal
  token,   // 64 lower-case hexadecimal digits of 32 random bytes
};

struct NewFileOptions {
  std::string_view prefix;  // of the temporary name, e.g. ".velnor-"; must outlive the file
  TempSuffix suffix = TempSuffix::number;
  bool unnamed = false;  // no name at all until published, where the system allows it
  // Names formed by appending these to the temporary name, which whatever
  // writes the file may make beside it (SQLite's "-journal", "-wal", "-shm"):
  // removed with the temporary name, failures ignored. Must outlive the file.
  std::span<const std::string_view> companions = {};
};

class NewFile {
 public:
  // Creates the file in `dir`, making `dir` and its missing parents (0700)
  // when it is missing. A taken temporary name is drawn again.
  static Result<NewFile> create(const std::string& dir, const NewFileOptions& options);

  // Makes the new file in `dir` by a system call of the caller's own, such as
  // a clone of another file: `make` creates a file at the temporary path it is
  // given and answers 0, or the errno of its failure. A taken name (EEXIST) is
  // drawn again, and `dir` is made as by create. The file always has a name
  // (options.unnamed is not asked for) and no descriptor: it is published with
  // publishIfAbsent or publishReplacing, and its name is removed when the owner
  // goes. Any other failure of `make` is the error "<verb> <path>: <reason>".
  static Result<NewFile> createBy(const std::string& dir, const NewFileOptions& options, std::string_view verb,
                                  const std::function<int(const std::string& path)>& make);

  // A fresh temporary name in `dir` as `options` form it (prefix and random
  // suffix), for something the caller makes there itself, such as a directory.
  static Result<std::string> temporaryPath(const std::string& dir, const NewFileOptions& options);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  int fd() const { return file_.get(); }
  // The file as error texts name it: its temporary path, or for an unnamed
  // file "new file in <dir>" (never the descriptor path it is linked through).
  const std::string& name() const { return name_; }

  // Leaves a named file in place when the object goes, for a caller that has
  // moved something of value under the name; name() is empty from then on.
  void keep() { name_.clear(); }
  bool named() const { return named_; }

  // Writes all of `bytes` at the current offset.
  Status write(std::string_view bytes);

  // Flushes the content to stable storage, so that a name published after it
  // never shows an empty or partial file after a power cut.
  Status sync();

  // write, then sync when `flush`. When the write or the flush fails the file
  // is closed at once, and when the close fails too the error holds both texts,
  // joined by a line feed.
  Status writeWhole(std::string_view bytes, bool flush);

  // Closes a named file now (a write may only fail here). Publishing closes a
  // file that is still open; an unnamed file stays open until it is linked.
  Status close();

  // Gives the file the name `target`, replacing whatever file is there, in one
  // step (rename). Call at most once.
  Status publishReplacing(const std::string& target);

  // Gives the file the name `target` only if nothing exists there (hard link,
  // retried while a signal interrupts it). True when linked; false when
  // something already stands at `target` (left as it is); otherwise an error
  // whose text is "link <name> <target>: <reason>". Call at most once.
  Result<bool> publishIfAbsent(const std::string& target);

 private:
  // Creates the file at a temporary path, setting the descriptor where it opens
  // one: 0 or the errno of the failure.
  using Maker = std::function<int(const std::string& path, FileDescriptor& file)>;
  static Result<NewFile> createWith(const std::string& dir, const NewFileOptions& options, std::string_view verb,
                                    const Maker& make);

  NewFile(FileDescriptor file, std::string name, std::string linkPath, bool named, NewFileOptions options)
      : file_(std::move(file)),
        name_(std::move(name)),
        linkPath_(std::move(linkPath)),
        named_(named),
        options_(options) {}

  FileDescriptor file_;
  std::string name_;
  std::string linkPath_;  // where an unnamed file is linked from
  bool named_ = true;     // false for a file without a name
  NewFileOptions options_;
};

// Publishes the file at `temporary` (made by the caller, e.g. a database) as
// `target` only if nothing exists there: a hard link, retried while a signal
// interrupts it. True when linked; false when something already stands at
// `target`; otherwise an error whose text is "link <temporary> <target>: <reason>".
// The caller removes `temporary` afterwards.
Result<bool> publishFileIfAbsent(const std::string& temporary, const std::string& target);

}  // namespace velnor
