#include "desktop/open_desktop.h"

#include "base/settings.h"
#include "desktop/claude_desktop_profile.h"
#include "desktop/codex_desktop_profile.h"
#include "process/child_process.h"
#include "process/environment.h"
#include "store/clients.h"

namespace velnor {

std::vector<std::string> macDesktopArguments(std::string_view client, const DesktopProfileDir& profile) {
  const ClientInfo* info = findClient(client);
  if (info != nullptr && info->desktopApp == DesktopApp::claudeDesktop) {
    return {"-n", "-b", "com.anthropic.claudefordesktop",
            "--env", claudeDesktopEnvironment(profile).front(),
            "--args", "--user-data-dir=" + profile.claudeDesktopAppData(), "claude://code/new?source=desktop_action"};
  }
  const std::vector<std::string> environment = codexDesktopEnvironment(profile);
  return {"-n", "-b", "com.openai.codex",
          "--env", environment[0], "--env", environment[1],
          "--args", "--user-data-dir=" + profile.codexDesktopAppData()};
}

Status openDesktop(std::string_view client, const DesktopProfileDir& profile) {
  return openDesktopWith(std::string(openCommand()), client, profile);
}

Status openDesktopWith(const std::string& openCommand, std::string_view client, const DesktopProfileDir& profile) {
  Status opened = runAndWait(openCommand, macDesktopArguments(client, profile), currentEnvironment(),
                             ChildStreams::nullDevice);
  if (opened) return {};
  return Error::wrap("не удалось открыть " + displayName(client).value_or(std::string(client)) +
                         ", проверьте установку приложения",
                     opened.error());
}

}  // namespace velnor
