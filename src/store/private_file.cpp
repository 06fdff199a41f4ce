#include "store/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/file_faults.h"
#include "base/fs.h"
#include "base/path.h"
#include "store/token.h"

namespace velnor {

namespace {

// Removes the temporary file's name on every way out; after a successful rename
// the name is gone and the removal does nothing.
class TempName {
 public:
  explicit TempName(std::string path) : path_(std::move(path)) {}
  ~TempName() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Creates a new ".velnor-<n>" file in `dir` exclusively, drawing another number
// while the name is taken.
Result<FileDescriptor> createTemp(const std::string& dir, std::string& name) {
  for (;;) {
    Result<std::uint64_t> number = randomNumber();
    if (!number) return number.error();
    name = joinPath({dir, ".velnor-" + std::to_string(*number)});
    if (int injected = injectedFailure(FileStep::Create, name)) return systemError("open", name, injected);
    FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.valid()) return fd;
    if (errno != EEXIST) return systemError("open", name, errno);
  }
}

Status writeAll(int fd, std::string_view bytes, const std::string& name) {
  if (int injected = injectedFailure(FileStep::Write, name)) return systemError("write", name, injected);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", name, errno);
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Status writePrivate(const std::string& path, std::string_view bytes) {
  const std::string dir = dirName(path);
  if (Status s = makeDirs(dir, 0700); !s.ok()) return s;

  if (auto info = lstatPath(path); info.ok() && info->isLink) return Error(std::string(kLinkRefused));

  std::string name;
  Result<FileDescriptor> fd = createTemp(dir, name);
  if (!fd.ok()) return fd.error();
  TempName temp(name);

  if (Status s = writeAll(fd->get(), bytes, name); !s) return s;
  // The content reaches the disk before the new name does: after a power cut
  // the target holds the old or the new bytes, never an empty file.
  if (int injected = injectedFailure(FileStep::Sync, name)) return systemError("fsync", name, injected);
  if (Status s = syncFile(fd->get(), name); !s) return s;
  if (int injected = injectedFailure(FileStep::Close, name)) return systemError("close", name, injected);
  if (Status s = fd->close(name); !s) return s;
  if (int injected = injectedFailure(FileStep::Rename, path)) return systemError("rename", path, injected);
  if (::rename(name.c_str(), path.c_str()) != 0) return systemError("rename", path, errno);
  // The rename itself lives in the directory; a failure to flush it leaves the
  // new file in place, which is still a successful save.
  (void)syncDirectory(dir);
  return {};
}

Status writeJSON(const std::string& path, const json::Value& value) {
  return writePrivate(path, json::encode(value, json::Style::Indented));
}

}  // namespace velnor
