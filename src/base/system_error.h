#pragma once
// System errors (errno values) as error values. Every file that makes a system
// call turns its failure into an error through these two functions, so the
// not-found identity (errNotExist) is kept wherever the system reports ENOENT.

#include <string_view>

#include "base/error.h"

namespace velnor {

// The error for a failed system call `op` on `path` with `errnum`, e.g.
// "open /x/y: No such file or directory". ENOENT gives an errNotExist error.
Error systemError(std::string_view op, std::string_view path, int errnum);

// The system's own text for `errnum` alone, e.g. "No such file or directory";
// ENOENT gives an errNotExist error.
Error errnoError(int errnum);

}  // namespace velnor
