#pragma once
// Opening a desktop application on its isolated profile through the macOS `open`
// command (the build setting VELNOR_OPEN_COMMAND, /usr/bin/open).

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/state_dir.h"

namespace velnor {

// The `open` arguments that start a new instance of the client's application
// (Claude Desktop for "claude", Codex Desktop for any other word) with its
// environment and its user-data directory in `profile`.
std::vector<std::string> macDesktopArguments(std::string_view client, const DesktopProfileDir& profile);

// Runs the open command with macDesktopArguments and the program's environment,
// its standard streams on the null device, and waits for it (it returns once the
// system was asked to start the application). Error: "не удалось открыть NAME,
// проверьте установку приложения: CAUSE" with the client's display name.
Status openDesktop(std::string_view client, const DesktopProfileDir& profile);

// openDesktop with another open command.
Status openDesktopWith(const std::string& openCommand, std::string_view client, const DesktopProfileDir& profile);

}  // namespace velnor
