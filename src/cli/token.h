#pragma once

#include <cstdint>
#include <string>

namespace velnor {

// 64 lower-case hex digits from 32 bytes of the OS's secure random source.
// Ends the process through `must` if the source fails.
std::string token();

// A random unsigned number from the OS's secure random source (for temporary names).
std::uint64_t randomNumber();

}  // namespace velnor
