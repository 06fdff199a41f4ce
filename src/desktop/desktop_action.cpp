#include "desktop/desktop_action.h"

#include "base/settings.h"
#include "desktop/claude_desktop_profile.h"
#include "desktop/codex_desktop_profile.h"
#include "desktop/desktop_credential.h"
#include "desktop/open_desktop.h"
#include "history/desktop_history.h"
#include "process/own_executable.h"
#include "service/http_client.h"
#include "store/connection_record.h"
#include "store/model_id.h"

namespace velnor {

namespace {

// The client's saved key and model, when they can serve a desktop application.
Result<ConnectionRecord> usableConnection(const StateDir& state, const ClientInfo& client) {
  Result<ConnectionRecord> record = readConnectionRecord(state, client.id);
  // modelIdValid refuses an empty or blank model too, and one the profiles
  // would carry as syntax.
  if (!record || !keyValid(record->key) || !modelIdValid(record->model) ||
      clientModels(client, {Model{record->model, ""}}).empty()) {
    return Error("сначала сохраните ключ и модель через velnor setup " + std::string(client.id));
  }
  return record;
}

Result<std::string> executablePath() {
  Result<std::string> path = ownExecutablePath();
  if (!path) return Error::wrap("не удалось найти Velnor Connect", path.error());
  return path;
}

// What the action needs from the service: the base address, and for Claude the
// key's catalogue.
struct ServiceView {
  std::string base;
  std::vector<Model> catalogue;
};

// prepare or open, once the connection, the program's path and the service are known.
Status act(const StateDir& state, const OfficialHomes& official, DesktopAction action, const ClientInfo& client,
           const ConnectionRecord& saved, const std::string& executable, const ServiceView& service, Writer& out) {
  // The prepare branch returns from inside, so it does not touch the isolated profile, the history
  // or the application.
  if (action == DesktopAction::prepare) {
    const std::string path = state.claudeDesktopImport();
    if (Status s = writeClaudeDesktopProfile(path, executable, service.base, saved.model, service.catalogue); !s) {
      return s;
    }
    return out.write(path + "\n");
  }

  const DesktopProfileDir profile = state.desktopProfile(client.id);
  // A Codex configuration that the user has edited is left alone and still counts as success, so
  // opening goes on with the user's version.
  Status written = client.desktopApp == DesktopApp::codexDesktop
                       ? writeCodexDesktopProfile(profile.codexDesktopConfig(), executable, service.base, saved.model)
                       : writeClaudeLaunchProfile(profile.claudeConfigLibrary(), executable, service.base, saved.model,
                                                  service.catalogue);
  // The application must find its configuration when it starts, so a failed write ends the action
  // before the import and the opening.
  if (!written) return written;
  // The import stays away from a profile its application is using: it would
  // write beside the application's live files.
  if (!desktopProfileRunning(client.desktopApp, profile)) importDesktopHistory(client.desktopApp, profile, official);
  // Reached even when the profile is already in use; in that case only the import was skipped.
  return openDesktop(client, profile);
}

}  // namespace

Status checkDesktopClient(DesktopAction action, const ClientInfo& client) {
  const DesktopApp app = client.desktopApp;
  // For example, Codex passes with open or credential but is refused with prepare, while a client
  // without a desktop application is refused for all three.
  if (app == DesktopApp::none || (action == DesktopAction::prepare && app != DesktopApp::claudeDesktop)) {
    return Error("укажите клиент Claude или Codex, для prepare доступен Claude");
  }
  return {};
}

Status checkDesktopAppsAvailable(DesktopAction action, bool available) {
  if (available || action == DesktopAction::credential) return {};
  return Error("приложения Claude Desktop и Codex Desktop есть только для macOS");
}

Result<const ClientInfo*> desktopClient(DesktopAction action, std::string_view word) {
  const ClientInfo* client = findClient(word);
  if (client == nullptr) return Error("укажите клиент Claude или Codex, для prepare доступен Claude");
  if (Status s = checkDesktopClient(action, *client); !s) return s.error();
  return client;
}

Status runDesktopAction(DesktopAction action, const ClientInfo& client, const std::vector<Model>& models, Writer& out) {
  if (Status s = checkDesktopClient(action, client); !s) return s;
  if (Status s = checkDesktopAppsAvailable(action, desktopAppsAvailable()); !s) return s;
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) return state.error();
  // Leaving before usableConnection means that a saved model the client no longer accepts does not
  // keep the helper from printing the key.
  if (action == DesktopAction::credential) return desktopCredential(*state, client, out);

  Result<ConnectionRecord> saved = usableConnection(*state, client);
  if (!saved) return saved.error();
  Result<std::string> executable = executablePath();
  if (!executable) return executable.error();

  // The probe's connection carries the catalogue request.
  http::Client http;
  const RequestLimits limits;
  ServiceView service{resolveBase(http, baseCandidates(), limits), models};
  // Only the Claude configuration lists models; Codex never fetches the catalogue.
  if (client.desktopApp == DesktopApp::claudeDesktop && service.catalogue.empty()) {
    Result<std::vector<Model>> fetched = fetchModels(http, service.base, saved->key, limits);
    if (!fetched) return fetched.error();
    service.catalogue = std::move(*fetched);
  }
  return act(*state, officialHomesFromEnvironment(*state), action, client, *saved, *executable, service, out);
}

Status runDesktopAction(const StateDir& state, const OfficialHomes& official, DesktopAction action,
                        const ClientInfo& client, const ClientCatalogue& checked, Writer& out) {
  if (Status s = checkDesktopClient(action, client); !s) return s;
  if (action == DesktopAction::credential) return desktopCredential(state, client, out);

  Result<ConnectionRecord> saved = usableConnection(state, client);
  if (!saved) return saved.error();
  Result<std::string> executable = executablePath();
  if (!executable) return executable.error();
  // The temporary ServiceView holds its own copies and lives until act returns, so the reference
  // act receives stays valid throughout.
  return act(state, official, action, client, *saved, *executable, ServiceView{checked.base, checked.models}, out);
}

}  // namespace velnor
