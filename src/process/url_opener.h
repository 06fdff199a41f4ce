#pragma once
// Opening an address in the user's browser.

#include <string_view>

namespace velnor {

// Asks the system to open `address` in the browser and does not wait: on
// POSIX the build's browser command (browserCommand(), looked up on PATH) runs
// detached with the address as its only argument; on Windows the system's own
// handler for the address's scheme opens it. Whether a browser starts is not
// known; nothing is reported.
void openAddress(std::string_view address);

}  // namespace velnor
