#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace velnor {

// Reads a small file of the official profile whole: at most `limit` bytes and
// one more, so that a caller sees a file that grew past its bound. A symbolic
// link put in the file's place is not followed and a pipe cannot stall the read.
Result<std::string> readHistoryFile(const std::string& path, std::int64_t limit);

}  // namespace velnor
