#pragma once

#include <string_view>

#include "base/error.h"

namespace velnor {

// `velnor setup [CLIENT]`: serves the setup page on 127.0.0.1 until the process is
// interrupted. Returns only with an error.
Status wizard(std::string_view client);

}  // namespace velnor
