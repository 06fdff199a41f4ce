#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/file_descriptor.h"

struct stat;

namespace velnor {

// Opens `path` with `flags` (O_RDONLY, or for example O_WRONLY | O_APPEND |
// O_CREAT, which creates it private) for one of the import's own reads or
// appends: a symbolic link in its place is not followed, a pipe or a device
// cannot stall the open, and anything but a regular file is refused with
// "open PATH: not a regular file". Its status goes to `st` when given.
Result<FileDescriptor> openRegularHistoryFile(const std::string& path, int flags, struct stat* st = nullptr);

// Reads a small file of the official profile whole: at most `limit` bytes and
// one more, so that a caller sees a file that grew past its bound. A symbolic
// link put in the file's place is not followed and a pipe cannot stall the read.
Result<std::string> readHistoryFile(const std::string& path, std::int64_t limit);

}  // namespace velnor
