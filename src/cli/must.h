#pragma once

#include "base/error.h"

namespace velnor {

// Returns at once for success; otherwise prints "Velnor: <text>" and a line feed
// on standard error and ends the process with exit status 1.
void must(const Status& status);

}  // namespace velnor
