#pragma once

#include <cstddef>

#include "base/error.h"

namespace velnor {

// Fills `buffer` with bytes from the operating system's cryptographically secure
// random source.
Status secureRandom(void* buffer, std::size_t size);

}  // namespace velnor
