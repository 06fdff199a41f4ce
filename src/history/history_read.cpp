#include "history/history_read.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/system_error.h"

namespace velnor {

Result<std::string> readHistoryFile(const std::string& path, std::int64_t limit) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.valid()) return systemError("open", path, errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return systemError("fstat", path, errno);
  if (!S_ISREG(st.st_mode)) return Error("open " + path + ": not a regular file");

  const std::size_t bound = static_cast<std::size_t>(limit) + 1;
  std::string data(static_cast<std::size_t>(std::min<std::int64_t>(st.st_size, limit)) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      if (data.size() >= bound) break;
      data.resize(std::min(bound, data.size() * 2));
    }
    ssize_t n = ::read(file.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

}  // namespace velnor
