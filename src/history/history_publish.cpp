#include "history/history_publish.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/file_faults.h"
#include "base/system_error.h"
#include "base/path.h"
#include "store/token.h"

namespace velnor {

Result<HistoryTempFile> HistoryTempFile::in(std::string_view dir) {
  auto suffix = token();
  if (!suffix.ok()) return suffix.error();
  return HistoryTempFile(joinPath({dir, std::string(kHistoryTempPrefix) + *suffix}));
}

HistoryTempFile::~HistoryTempFile() {
  if (path_.empty() || injectedFailure(FileStep::Remove, path_)) return;
  ::unlink(path_.c_str());
}

Status writeNewHistoryFile(const std::string& path, std::string_view bytes) {
  if (int injected = injectedFailure(FileStep::Create, path)) return systemError("open", path, injected);
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file.valid()) return systemError("open", path, errno);
  if (int injected = injectedFailure(FileStep::Write, path)) return systemError("write", path, injected);
  while (!bytes.empty()) {
    ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (int injected = injectedFailure(FileStep::Close, path)) return systemError("close", path, injected);
  return file.close(path);
}

Result<bool> linkHistoryFile(const std::string& temporary, const std::string& target) {
  if (int injected = injectedFailure(FileStep::Link, target)) {
    return systemError("link", temporary + " " + target, injected);
  }
  for (;;) {
    if (::link(temporary.c_str(), target.c_str()) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EEXIST) return false;
    return systemError("link", temporary + " " + target, errno);
  }
}

}  // namespace velnor
