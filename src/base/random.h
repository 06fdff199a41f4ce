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

// 64 lower-case hexadecimal digits from 32 random bytes: the wizard's access
// token, and the random part of the names that must not be guessed.
inline Result<std::string> token() { return randomHex(32); }

}  // namespace velnor
