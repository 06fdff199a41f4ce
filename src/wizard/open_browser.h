#pragma once

#include <string_view>

namespace velnor {

// Starts the system's browser opener (browserCommand(), found on PATH: "open" on
// macOS, "xdg-open" elsewhere) with `address` as its only argument. Does not wait
// for it and ignores every failure: the printed address still works. The opener
// runs detached, in a session of its own, with no terminal streams and none of the
// wizard's files, and is never left behind as a zombie.
void openBrowser(std::string_view address);

}  // namespace velnor
