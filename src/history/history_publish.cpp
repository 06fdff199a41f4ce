#include "history/history_publish.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/file_faults.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/system_error.h"
#include "store/token.h"

namespace velnor {

namespace {

#if defined(O_TMPFILE)
// A file without a name is linked through its descriptor's entry under /proc,
// which needs no privilege (linking the descriptor itself does on most
// kernels). Without /proc every file gets a temporary name instead.
bool canLinkUnnamedFiles() {
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  return procMounted;
}

// Errors of an O_TMPFILE open that mean "not on this file system or kernel":
// the file is then made under a temporary name.
bool unnamedRefused(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }
#endif

// Links `from` as `target` (linkat with `flags`), retried while a signal
// interrupts it: true when linked, false when something is already at `target`.
Result<bool> linkName(const std::string& from, const std::string& target, int flags) {
  if (int injected = injectedFailure(FileStep::Link, target)) {
    return systemError("link", from + " " + target, injected);
  }
  for (;;) {
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), flags) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EEXIST) return false;
    return systemError("link", from + " " + target, errno);
  }
}

// Where a new file was opened: its descriptor, its name and whether that is a
// name in the directory; or why not, and whether the directory was missing.
struct Opened {
  int fd = -1;
  std::string name;
  bool named = true;
  int err = 0;
};

// Opens a new file in the existing directory `dir`: no name where the system
// allows it, else a fresh temporary one.
Result<Opened> openNewFile(const std::string& dir) {
  Opened opened;
#if defined(O_TMPFILE)
  if (canLinkUnnamedFiles()) {
    opened.named = false;
    opened.name = joinPath({dir, std::string(kHistoryTempPrefix)});
    opened.err = injectedFailure(FileStep::Create, opened.name);
    if (opened.err == 0) {
      opened.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (opened.fd >= 0) {
        opened.name = "/proc/self/fd/" + std::to_string(opened.fd);
        return opened;
      }
      opened.err = errno;
    }
    if (!unnamedRefused(opened.err)) return opened;
  }
#endif
  auto suffix = token();
  if (!suffix.ok()) return suffix.error();
  opened.named = true;
  opened.name = joinPath({dir, std::string(kHistoryTempPrefix) + *suffix});
  opened.err = injectedFailure(FileStep::Create, opened.name);
  if (opened.err != 0) return opened;
  opened.fd = ::open(opened.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (opened.fd < 0) opened.err = errno;
  return opened;
}

}  // namespace

Result<HistoryNewFile> HistoryNewFile::create(const std::string& dir) {
  Result<Opened> opened = openNewFile(dir);
  if (opened.ok() && opened->fd < 0 && (opened->err == ENOENT || opened->err == ENOTDIR)) {
    // The directory is made only when it is missing: most files of an import
    // go into directories that are already there.
    if (Status made = makeDirs(dir, 0700); !made.ok()) return made.error();
    opened = openNewFile(dir);
  }
  if (!opened.ok()) return opened.error();
  if (opened->fd < 0) return systemError("open", opened->name, opened->err);
  return HistoryNewFile(FileDescriptor(opened->fd), std::move(opened->name), opened->named);
}

HistoryNewFile::HistoryNewFile(HistoryNewFile&& other) noexcept
    : file_(std::move(other.file_)), name_(std::exchange(other.name_, {})), named_(other.named_) {}

HistoryNewFile::~HistoryNewFile() {
  if (!named_ || name_.empty() || injectedFailure(FileStep::Remove, name_)) return;
  ::unlink(name_.c_str());
}

Status HistoryNewFile::write(std::string_view bytes) {
  if (int injected = injectedFailure(FileStep::Write, name_)) return systemError("write", name_, injected);
  while (!bytes.empty()) {
    ssize_t n = ::write(file_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", name_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<bool> HistoryNewFile::publish(const std::string& target) {
  if (named_) {
    // A write may only fail at the close: the file is linked only when whole.
    if (int injected = injectedFailure(FileStep::Close, name_)) return systemError("close", name_, injected);
    if (Status closed = file_.close(name_); !closed.ok()) return closed.error();
    return linkHistoryFile(name_, target);
  }
  // A file without a name needs its descriptor until it is linked.
  Result<bool> linked = linkName(name_, target, AT_SYMLINK_FOLLOW);
  if (int injected = injectedFailure(FileStep::Close, name_)) return systemError("close", name_, injected);
  if (Status closed = file_.close(name_); !closed.ok()) return closed.error();
  return linked;
}

Result<bool> linkHistoryFile(const std::string& temporary, const std::string& target) {
  return linkName(temporary, target, 0);
}

}  // namespace velnor
