#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velnor {

// `velnor run CLIENT ARGS...`: starts a terminal client of the client table
// pointed at the service and waits for it. Succeeds only when the client exits
// with status 0.
Status launch(std::string_view client, const std::vector<std::string>& args);

}  // namespace velnor
