/*
 * Opens files of the import with the type checked on the descriptor, and reads them whole up to a
 * bound.
 */
#include "history/history_read.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/file_descriptor.h"
#include "base/fs.h"
#include "base/system_error.h"

namespace velnor {

Result<FileDescriptor> openRegularHistoryFile(const std::string& path, int flags, struct stat* st) {
  FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!file.valid()) return systemError("open", path, errno);
  struct stat own;
  if (st == nullptr) st = &own;
  // fstat looks at the file actually opened, so swapping the path afterwards changes nothing.
  if (::fstat(file.get(), st) != 0) return systemError("fstat", path, errno);
  if (!S_ISREG(st->st_mode)) return Error("open " + path + ": not a regular file");
  return file;
}

Result<std::string> readHistoryFile(const std::string& path, std::int64_t limit) {
  struct stat st;
  Result<FileDescriptor> file = openRegularHistoryFile(path, O_RDONLY, &st);
  if (!file.ok()) return file.error();
  // With a limit of 100, up to 101 bytes are read: a result of 101 tells the caller the file is
  // too large.
  return readAll(file->get(), static_cast<std::size_t>(limit) + 1, path,
                 static_cast<std::size_t>(std::min<std::int64_t>(st.st_size, limit)));
}

}  // namespace velnor
