#pragma once
// How many files the process may hold open at once (open_file_limit_posix.cpp).

#include <cstddef>
#include <optional>

namespace velnor {

// The process's current limit on open files; none when it has no limit or
// the system does not say.
std::optional<std::size_t> openFileLimit();

}  // namespace velnor
