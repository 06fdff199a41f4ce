#pragma once
// Copies that are clones: the copy shares the source's blocks until one side
// changes, so no bytes move and no space is used. Where the system clones files
// by name (macOS, file_clone_macos.cpp) a copy can be made that way; elsewhere
// (file_clone_posix.cpp) the byte copy is asked to share blocks instead
// (byte_copy.h).

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

// Whether `err`, the errno of a failed clone, says only that this file cannot
// be cloned there (a file system without clones, source and target on two file
// systems, a clone the file system does not allow): the bytes are then copied
// instead. Any other errno (no space, no permission, a read-only file system,
// an I/O error...) would stop the byte copy as well and is the copy's error.
bool cloneRefused(int err);

// Clones the open regular file `in` to a new file beside `target`, named
// `prefix` and a token until it is published (mode 0600, missing parents made
// 0700), and publishes it as `target` only if nothing stands there: true when
// published, false when something does, or the error. Nothing (std::nullopt)
// when cloning is refused or the system clones no files: the caller copies the
// bytes. The temporary name is gone on every way out.
std::optional<Result<bool>> cloneFileIfAbsent(int in, const std::string& target, std::string_view prefix);

}  // namespace velnor
