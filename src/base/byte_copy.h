#pragma once
// Moving bytes from one open file to another, as fast as the platform allows.
// byte_copy_posix.cpp and byte_copy_macos.cpp hold the platform's way.

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace velnor {

// Asked between the pieces of a long copy, once after every kCopyCheckBytes
// copied: an error ends the copy with that error. A copy of ordinary size is
// never interrupted.
using CopyCheck = std::function<Status()>;
inline constexpr std::int64_t kCopyCheckBytes = std::int64_t{16} << 20;

// Copies from the current offset of `in` to the current offset of `out` until
// the end of `in` or `limit` bytes, whichever comes first. Where the kernel can
// copy between the two files itself (or share their blocks), it does;
// otherwise the bytes go through a buffer. Errors name `source` for reading
// and `target` for writing; the copy is a write step of `target` that tests
// may fail (base/file_faults.h). `seenSize`, when not negative, is the size `in`
// was seen with: a copy that stops short exactly there has reached the end,
// and the kernel is not asked once more only to say so. `check`, when set, is
// asked between pieces (see CopyCheck).
Status copyDescriptorBytes(int in, int out, std::int64_t limit, const std::string& source, const std::string& target,
                           std::int64_t seenSize = -1, const CopyCheck& check = {});

// The same through a 1 MiB buffer in user space: what every platform can do.
Status copyThroughBuffer(int in, int out, std::int64_t limit, const std::string& source, const std::string& target,
                         const CopyCheck& check = {});

}  // namespace velnor
