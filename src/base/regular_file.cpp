/*
 * Reads a file whole under a size cap that is checked twice: on the lstat size, which turns a
 * large file away before it is opened, and on the bytes that really arrived.
 */
#include "base/regular_file.h"

#include <algorithm>

#include "base/fs.h"

namespace velnor {

const Sentinel errNotRegularFile{"not a regular file"};
const Sentinel errFileTooLarge{"file too large"};

Result<std::string> readRegularFile(const std::string& path, std::int64_t limit) {
  Result<FileInfo> info = lstatPath(path);
  if (!info.ok()) return info.error();
  if (!info->isRegular) return Error(errNotRegularFile, "open " + path + ": not a regular file");
  auto tooLarge = [&] {
    return Error(errFileTooLarge, "read " + path + ": larger than " + std::to_string(limit) + " bytes");
  };
  if (info->size > limit) return tooLarge();
  Result<RegularFile> file = RegularFile::open(path, RegularFileAccess::read);
  if (!file.ok()) return file.error();
  // The one extra byte tells a file that outgrew the limit from one that just fits: with a limit
  // of 10, 11 bytes are refused and 10 returned.
  Result<std::string> content = file->readRest(static_cast<std::size_t>(limit) + 1);
  if (content.ok() && static_cast<std::int64_t>(content->size()) > limit) return tooLarge();
  return content;
}

}  // namespace velnor
