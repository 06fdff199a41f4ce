#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace velnor {

// 64 lower-case hex digits from 32 bytes of the OS's secure random source.
Result<std::string> token();

// A random unsigned number from the OS's secure random source (for temporary names).
Result<std::uint64_t> randomNumber();

}  // namespace velnor
