#pragma once

#include <string_view>

namespace velnor {

// Whether `relative`, a lexically clean relative path (as `relativePath`
// gives), names a place inside the directory it is joined to: false for the
// empty path, ".", "..", anything beginning with "../" or "/", and any path
// holding a NUL byte.
bool safeRelative(std::string_view relative);

}  // namespace velnor
