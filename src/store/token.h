#pragma once

#include <string>

#include "base/error.h"

namespace velnor {

// 64 lower-case hex digits from 32 bytes of the OS's secure random source.
Result<std::string> token();

}  // namespace velnor
