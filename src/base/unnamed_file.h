#pragma once
// A new file without a name, where the system has them (unnamed_file_posix.cpp,
// unnamed_file_macos.cpp). Used by new_file.cpp alone.

#include <string>

#include "base/file_descriptor.h"

namespace velnor {

// Opens a new unnamed file in `dir`, write-only with mode 0600, and sets
// `linkPath` to the path a hard link (following links) gives it a name through.
// Returns 0, or the errno of the failure; EOPNOTSUPP when the system or the
// file system of `dir` has no unnamed files.
int openUnnamedFile(const std::string& dir, FileDescriptor& file, std::string& linkPath);

}  // namespace velnor
