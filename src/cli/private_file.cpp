#include "cli/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/fs.h"
#include "base/path.h"
#include "cli/token.h"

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
Result<int> createTemp(const std::string& dir, std::string& name) {
  for (;;) {
    name = joinPath({dir, ".velnor-" + std::to_string(randomNumber())});
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return systemError("open", name, errno);
  }
}

}  // namespace

Status writePrivate(const std::string& path, std::string_view bytes) {
  const std::string dir = dirName(path);
  if (Status s = makeDirs(dir, 0700); !s.ok()) return s;

  if (auto info = lstatPath(path); info.ok() && info->isLink) return Error(std::string(kLinkRefused));

  std::string name;
  Result<int> fd = createTemp(dir, name);
  if (!fd.ok()) return fd.error();
  TempName temp(name);

  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(*fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error err = systemError("write", name, errno);
      ::close(*fd);
      return err;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(*fd) != 0) return systemError("close", name, errno);
  if (::rename(name.c_str(), path.c_str()) != 0) return systemError("rename", path, errno);
  return {};
}

Status writeJSON(const std::string& path, const json::Value& value) {
  return writePrivate(path, json::encode(value, json::Style::Indented));
}

}  // namespace velnor
