#pragma once

#include <string_view>

#include "base/error.h"
#include "base/writer.h"

namespace velnor {

// `velnor setup [CLIENT]`: prints the page's address to `out`, then serves the
// setup page on 127.0.0.1 until the process is interrupted. Returns only with an
// error, the address's write failing among them (nothing is served then).
Status wizard(std::string_view client, Writer& out);

}  // namespace velnor
