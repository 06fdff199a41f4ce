#pragma once
// The modification time in a file status, whose field the platforms name
// differently (file_time_posix.cpp, file_time_macos.cpp).

#include <sys/stat.h>

#include <cstdint>

namespace velnor {

// Nanoseconds since the epoch.
std::int64_t modificationTimeNs(const struct stat& st);

}  // namespace velnor
