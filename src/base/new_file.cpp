#include "base/new_file.h"

#include <cerrno>

#include "base/file_calls.h"
#include "base/file_faults.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/random.h"
#include "base/system_error.h"
#include "base/unnamed_file.h"

namespace velnor {

namespace {

Result<std::string> temporaryName(const std::string& dir, const NewFileOptions& options) {
  std::string suffix;
  if (options.suffix == TempSuffix::token) {
    Result<std::string> hex = randomHex(32);
    if (!hex) return hex.error();
    suffix = std::move(*hex);
  } else {
    Result<std::uint64_t> number = randomNumber();
    if (!number) return number.error();
    suffix = std::to_string(*number);
  }
  return joinPath({dir, std::string(options.prefix) + suffix});
}

// Links `from` as `target` (through a final link of `from` when
// `followLinks`): true when linked, false when something is already at
// `target`. Errors name the file `fromName`.
Result<bool> linkName(const std::string& from, const std::string& fromName, const std::string& target,
                      bool followLinks) {
  int failure = injectedFailure(FileStep::Link, target);
  if (failure == 0) failure = linkFile(from, target, followLinks);
  if (failure == 0) return true;
  if (failure == EEXIST) return false;
  return systemError("link", fromName + " " + target, failure);
}

// How errors name an unnamed file in `dir`: by where it is made, never by the
// descriptor path it is linked through, which tells a reader nothing.
std::string unnamedFileName(const std::string& dir) { return "new file in " + dir; }

// A new file opened in the existing directory `dir`: its descriptor, its name
// and whether that is a name in the directory; or the errno of the failure.
struct Opened {
  FileDescriptor fd;
  std::string name;
  std::string linkPath;  // of an unnamed file
  bool named = true;
  int err = 0;
};

template <class Maker>
Result<Opened> openNewFile(const std::string& dir, const NewFileOptions& options, const Maker& make) {
  Opened opened;
  if (options.unnamed) {
    opened.named = false;
    opened.name = joinPath({dir, std::string(options.prefix)});
    opened.err = injectedFailure(FileStep::Create, opened.name);
    if (opened.err == 0) opened.err = openUnnamedFile(dir, opened.fd, opened.linkPath);
    if (opened.err == 0) opened.name = unnamedFileName(dir);
    if (opened.err != EOPNOTSUPP) return opened;
  }
  opened.named = true;
  for (;;) {
    Result<std::string> name = temporaryName(dir, options);
    if (!name) return name.error();
    opened.name = std::move(*name);
    opened.err = injectedFailure(FileStep::Create, opened.name);
    if (opened.err != 0) return opened;
    opened.err = make(opened.name, opened.fd);
    if (opened.err != EEXIST) return opened;
  }
}

}  // namespace

Result<NewFile> NewFile::createWith(const std::string& dir, const NewFileOptions& options, std::string_view verb,
                                    const Maker& make) {
  Result<Opened> opened = openNewFile(dir, options, make);
  if (opened.ok() && (opened->err == ENOENT || opened->err == ENOTDIR)) {
    // The directory is made only when it is missing: most new files go into
    // directories that are already there.
    if (Status made = makeDirs(dir, 0700); !made.ok()) return made.error();
    opened = openNewFile(dir, options, make);
  }
  if (!opened.ok()) return opened.error();
  if (opened->err != 0) return systemError(verb, opened->name, opened->err);
  return NewFile(std::move(opened->fd), std::move(opened->name), std::move(opened->linkPath), opened->named, options);
}

Result<NewFile> NewFile::create(const std::string& dir, const NewFileOptions& options) {
  return createWith(dir, options, "open", createPrivateFile);
}

Result<NewFile> NewFile::createBy(const std::string& dir, const NewFileOptions& options, std::string_view verb,
                                  const std::function<int(const std::string& path)>& make) {
  NewFileOptions named = options;
  named.unnamed = false;
  return createWith(dir, named, verb, [&make](const std::string& path, FileDescriptor&) { return make(path); });
}

NewFile::NewFile(NewFile&& other) noexcept
    : file_(std::move(other.file_)),
      name_(std::exchange(other.name_, {})),
      linkPath_(std::move(other.linkPath_)),
      named_(other.named_),
      options_(other.options_) {}

Result<std::string> NewFile::temporaryPath(const std::string& dir, const NewFileOptions& options) {
  return temporaryName(dir, options);
}

NewFile::~NewFile() {
  if (!named_ || name_.empty()) return;
  for (std::string_view companion : options_.companions) discardFile(name_ + std::string(companion));
#ifdef VELNOR_FAULT_INJECTION
  // A name that a rename has already taken away leaves nothing to remove, so
  // there is no removal that could fail.
  if (!lstatPath(name_).ok() || injectedFailure(FileStep::Remove, name_)) return;
#endif
  (void)removeName(name_);
}

Status NewFile::write(std::string_view bytes) {
  if (int injected = injectedFailure(FileStep::Write, name_)) return systemError("write", name_, injected);
  return writeAll(file_.get(), bytes, name_);
}

Status NewFile::sync() {
  if (int injected = injectedFailure(FileStep::Sync, name_)) return systemError("fsync", name_, injected);
  return syncFile(file_.get(), name_);
}

Status NewFile::writeWhole(std::string_view bytes, bool flush) {
  Status done = write(bytes);
  if (done && flush) done = sync();
  if (done) return {};
  Status closed = close();
  if (!closed) return Error(done.error().text() + "\n" + closed.error().text());
  return done;
}

Status NewFile::close() {
  if (!file_.valid()) return {};
  if (int injected = injectedFailure(FileStep::Close, name_)) {
    (void)file_.close(name_);
    return systemError("close", name_, injected);
  }
  return file_.close(name_);
}

Status NewFile::publishReplacing(const std::string& target) {
  if (!named_) {
    // A rename needs a name: the unnamed file gets a temporary one first.
    Result<std::string> name = temporaryName(dirName(target), options_);
    if (!name) return name.error();
    Result<bool> linked = linkName(linkPath_, name_, *name, true);
    if (!linked) return linked.error();
    if (!*linked) return systemError("link", name_ + " " + *name, EEXIST);
    name_ = std::move(*name);
    named_ = true;
  }
  if (Status closed = close(); !closed) return closed;
  if (Status renamed = renamePath(name_, target); !renamed) return renamed;
  name_.clear();  // the temporary name is the target's now: nothing to remove
  return {};
}

Result<bool> NewFile::publishIfAbsent(const std::string& target) {
  if (named_) {
    // The file is linked only when whole, and a write may only fail at the close.
    if (Status closed = close(); !closed) return closed.error();
    return publishFileIfAbsent(name_, target);
  }
  // A file without a name needs its descriptor until it is linked.
  Result<bool> linked = linkName(linkPath_, name_, target, true);
  if (Status closed = close(); !closed) return closed.error();
  return linked;
}

Result<bool> publishFileIfAbsent(const std::string& temporary, const std::string& target) {
  return linkName(temporary, temporary, target, false);
}

}  // namespace velnor
