#pragma once
// Opening a desktop application on its isolated profile through the macOS `open`
// command (the build setting VELNOR_OPEN_COMMAND, /usr/bin/open), and whether it
// runs there already.

#include <string>
#include <vector>

#include "base/error.h"
#include "store/clients.h"
#include "store/state_dir.h"

namespace velnor {

// The Chromium user-data directory the application of `app` is opened on in
// `profile`: D/Claude-3p for Claude Desktop, D/app-data for Codex Desktop.
std::string desktopUserData(DesktopApp app, const DesktopProfileDir& profile);

// Whether the application of `app` may be running on `profile`:
// chromiumProfileRunning of its desktopUserData. The history import keeps away
// from a profile while this is true.
bool desktopProfileRunning(DesktopApp app, const DesktopProfileDir& profile);

// The `open` arguments that start a new instance of the client's desktop
// application (Claude Desktop, or Codex Desktop for any other) with its
// environment and its user-data directory in `profile`.
std::vector<std::string> macDesktopArguments(const ClientInfo& client, const DesktopProfileDir& profile);

// Runs the open command with macDesktopArguments and the program's environment,
// its standard streams on the null device, and waits for it (it returns once the
// system was asked to start the application). Error: "не удалось открыть NAME,
// проверьте установку приложения: CAUSE" with the client's display name.
Status openDesktop(const ClientInfo& client, const DesktopProfileDir& profile);

// openDesktop with another open command.
Status openDesktopWith(const std::string& openCommand, const ClientInfo& client, const DesktopProfileDir& profile);

}  // namespace velnor
