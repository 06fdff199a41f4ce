#pragma once
// The setup page served by the wizard, filled for one run.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velnor {

// The page template compiled into the program (assets/wizard.html).
extern const std::string_view wizardPageTemplate;

// `text` with every occurrence of each marker replaced by its text, in one
// left-to-right pass: replaced text is never scanned again. Where two markers
// start at the same place, the one listed first wins.
std::string fillTemplate(std::string_view text,
                         const std::vector<std::pair<std::string_view, std::string_view>>& markers);

// The platform word the page is given: "darwin" where the build offers the
// desktop applications (macOS, and builds that stand in for its open command),
// otherwise the system's own name, such as "linux" ("win32" for Windows, which
// the page would otherwise take for a system with the applications). The page
// shows its desktop section only for "darwin" and "windows".
std::string_view pagePlatform(bool desktopApps, std::string_view system);

// The page for one wizard run: the preselected client (possibly empty) in place of
// "INITIAL_CLIENT" and the platform word in place of "DESKTOP_PLATFORM".
std::string wizardPage(std::string_view client, std::string_view platform);

}  // namespace velnor
