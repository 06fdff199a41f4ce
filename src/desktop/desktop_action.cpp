// The desktop integration is not built yet: its entry points say so, so that the
// command line and the wizard can already dispatch to them.
#include "desktop/desktop_action.h"

#include "store/clients.h"

namespace velnor {

namespace {
Error notBuilt() { return Error("интеграция с настольными приложениями ещё не реализована"); }
}  // namespace

Status checkDesktopClient(DesktopAction action, std::string_view client) {
  const ClientInfo* info = findClient(client);
  if (info == nullptr || !info->desktopApp || (action == DesktopAction::prepare && client != "claude")) {
    return Error("укажите клиент Claude или Codex, для prepare доступен Claude");
  }
  return {};
}

Status runDesktopAction(DesktopAction action, std::string_view client, const std::vector<Model>&, Writer&) {
  if (Status s = checkDesktopClient(action, client); !s) return s;
  return notBuilt();
}

Status runDesktopBridge(std::FILE*, Writer&) { return notBuilt(); }

}  // namespace velnor
