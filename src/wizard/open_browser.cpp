#include "wizard/open_browser.h"

#include <optional>
#include <string>

#include "base/settings.h"
#include "process/detached.h"
#include "process/environment.h"
#include "process/executable_lookup.h"

namespace velnor {

void openBrowser(std::string_view address) {
  std::optional<std::string> program = findExecutable(browserCommand(), searchPath());
  if (!program) return;
  // Ctrl+C in the wizard's terminal must not reach the browser, and the browser
  // must never hold the wizard's port: the opener runs detached.
  (void)startDetached(*program, std::string(browserCommand()), {std::string(address)});
}

}  // namespace velnor
