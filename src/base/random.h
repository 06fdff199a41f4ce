#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace velnor {

// Fills `buffer` with bytes from the operating system's cryptographically secure
// random source.
Status secureRandom(void* buffer, std::size_t size);

// `bytes` random bytes as lower-case hexadecimal digits, most significant nibble first.
Result<std::string> randomHex(std::size_t bytes);

// A random unsigned number (for temporary names).
Result<std::uint64_t> randomNumber();

}  // namespace velnor
