// POSIX: the browser command of the build, started detached.
#include <optional>
#include <string>

#include "base/settings.h"
#include "process/detached.h"
#include "process/environment.h"
#include "process/executable_lookup.h"
#include "process/url_opener.h"

namespace velnor {

void openAddress(std::string_view address) {
  std::optional<std::string> program = findExecutable(browserCommand(), searchPath());
  if (!program) return;
  // Ctrl+C in the program's terminal must not reach the browser, and the
  // browser must never hold the program's sockets: the opener runs detached.
  (void)startDetached(*program, std::string(browserCommand()), {std::string(address)});
}

}  // namespace velnor
