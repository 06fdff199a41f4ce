/*
 * Builds the portable half of the file calls on primitives that return 0 or an error number, and
 * turns those numbers into errors that name the operation and the path. A whole-file read goes
 * through readFileUpTo, which passes an open descriptor and the size it saw to readAll, which
 * loops over readChunk. makeDirs, removeFile and renamePath first ask injectedFailure, so a
 * failure can be reported before the disk is changed.
 */
#include "base/fs.h"

#include <algorithm>
#include <cerrno>

#include "base/file_calls.h"
#include "base/file_faults.h"
#include "base/path.h"

namespace velnor {

Result<std::string> readAll(int fd, std::size_t limit, std::string_view name, std::size_t expectedSize) {
  // One byte more than expected, so that the end is seen without growing.
  std::string data(std::min(limit, std::max<std::size_t>(expectedSize, 4096 - 1) + 1), '\0');
  std::size_t used = 0;
  while (used < limit) {
    // Grows only when full: with a limit of 10000 and no expected size the buffer goes 4096, 8192,
    // 10000.
    if (used == data.size()) data.resize(std::min(limit, data.size() * 2));
    Result<std::size_t> n = readChunk(fd, data.data() + used, data.size() - used, name);
    if (!n.ok()) return n.error();
    if (*n == 0) break;
    used += *n;
  }
  data.resize(used);
  return data;
}

Result<std::size_t> readChunk(int fd, char* buffer, std::size_t size, std::string_view name) {
  std::size_t got = 0;
  if (int failure = readDescriptor(fd, buffer, size, got)) return systemError("read", name, failure);
  return got;
}

Status writeAll(int fd, std::string_view bytes, std::string_view name) {
  while (!bytes.empty()) {
    std::size_t put = 0;
    if (int failure = writeDescriptor(fd, bytes.data(), bytes.size(), put)) return systemError("write", name, failure);
    bytes.remove_prefix(put);
  }
  return {};
}

Result<std::string> readFile(const std::string& path) {
  // Asking for one byte over the limit tells a file of exactly 64 MiB, which passes, from a longer
  // one, which would otherwise be cut silently.
  Result<std::string> data = readFileUpTo(path, kReadLimit + 1);
  if (data.ok() && data->size() > kReadLimit) {
    return Error("read " + path + ": larger than " + std::to_string(kReadLimit >> 20) + " MiB");
  }
  return data;
}

Result<std::string> readFilePrefix(const std::string& path, std::size_t limit) { return readFileUpTo(path, limit); }

Status makeDirs(const std::string& dir, mode_t mode) {
  std::string clean = cleanPath(dir);
  if (Result<FileInfo> info = statPath(clean); info.ok()) {
    if (info->isDir) return {};
    return systemError("mkdir", clean, ENOTDIR);
  }
  std::string parent = dirName(clean);
  // Parents are made first; a path that is its own parent ends the recursion.
  if (parent != clean) {
    if (Status s = makeDirs(parent, mode); !s.ok()) return s;
  }
  if (int injected = injectedFailure(FileStep::MakeDirectory, clean)) return systemError("mkdir", clean, injected);
  // Another process may have made the directory since the status check, so EEXIST is no failure.
  if (int failure = makeDirectory(clean, mode); failure != 0 && failure != EEXIST) {
    return systemError("mkdir", clean, failure);
  }
  return {};
}

Status removeFile(const std::string& path) {
  if (int injected = injectedFailure(FileStep::Remove, path)) return systemError("remove", path, injected);
  if (int failure = removeName(path)) return systemError("remove", path, failure);
  return {};
}

void discardFile(const std::string& path) { (void)removeName(path); }

Status makeNewDirectory(const std::string& dir, unsigned mode) {
  if (int failure = makeDirectory(dir, mode)) return systemError("mkdir", dir, failure);
  return {};
}

Status removeDirectory(const std::string& dir) {
  if (int failure = removeEmptyDirectory(dir)) return systemError("rmdir", dir, failure);
  return {};
}

Status renamePath(const std::string& from, const std::string& to) {
  if (int injected = injectedFailure(FileStep::Rename, to)) return systemError("rename", to, injected);
  if (int failure = renameReplacing(from, to)) return systemError("rename", to, failure);
  return {};
}

// Any failed status counts as absent, a dangling link included.
bool pathExists(const std::string& path) { return statPath(path).ok(); }

}  // namespace velnor
