/*
 * Builds the command line for the macOS open command and runs it to start a desktop application on
 * its isolated profile. The directory from desktopUserData serves both the running check and the
 * launch argument, so the two always concern the same profile.
 */
#include "desktop/open_desktop.h"

#include "base/settings.h"
#include "desktop/claude_desktop_profile.h"
#include "desktop/codex_desktop_profile.h"
#include "process/child_process.h"
#include "process/environment.h"
#include "process/profile_running.h"

namespace velnor {

std::string desktopUserData(DesktopApp app, const DesktopProfileDir& profile) {
  return app == DesktopApp::claudeDesktop ? profile.claudeDesktopAppData() : profile.codexDesktopAppData();
}

bool desktopProfileRunning(DesktopApp app, const DesktopProfileDir& profile) {
  return chromiumProfileRunning(desktopUserData(app, profile));
}

std::vector<std::string> macDesktopArguments(const ClientInfo& client, const DesktopProfileDir& profile) {
  // Option and path form one list element, so a space in the path does not split it.
  const std::string userData = "--user-data-dir=" + desktopUserData(client.desktopApp, profile);
  if (client.desktopApp == DesktopApp::claudeDesktop) {
    return {"-n",
            "-b",
            "com.anthropic.claudefordesktop",
            "--env",
            claudeDesktopEnvironment(profile).front(),
            "--args",
            userData,
            "claude://code/new?source=desktop_action"};
  }
  // Both entries are indexed below, so codexDesktopEnvironment must return at least two; each
  // needs its own --env.
  const std::vector<std::string> environment = codexDesktopEnvironment(profile);
  return {"-n", "-b", "com.openai.codex", "--env", environment[0], "--env", environment[1], "--args", userData};
}

Status openDesktop(const ClientInfo& client, const DesktopProfileDir& profile) {
  return openDesktopWith(std::string(openCommand()), client, profile);
}

Status openDesktopWith(const std::string& openCommand, const ClientInfo& client, const DesktopProfileDir& profile) {
  Status opened =
      runAndWait(openCommand, macDesktopArguments(client, profile), currentEnvironment(), ChildStreams::nullDevice);
  if (opened) return {};
  return Error::wrap("не удалось открыть " + std::string(client.displayName) + ", проверьте установку приложения",
                     opened.error());
}

}  // namespace velnor
