#pragma once
// The desktop history import: before a desktop application is opened on its
// isolated profile, the user's local history is copied into it from the
// application's official profile, within a time budget, and the outcome is logged.

#include <string>
#include <string_view>

namespace velnor {

// Imports the history of `client` ("claude" or "codex") into the isolated profile
// directory `desktopDir` (~/.velnor/<client>/desktop). Reports nothing: whatever
// happens, the caller goes on to open the application.
void importDesktopHistory(std::string_view client, const std::string& desktopDir);

}  // namespace velnor
