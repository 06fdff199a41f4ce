#include "history/desktop_history.h"

namespace velnor {

// The importers are not written yet: this is where the history import runs, so
// until then opening a desktop application copies no history.
void importDesktopHistory(std::string_view, const std::string&) {}

}  // namespace velnor
