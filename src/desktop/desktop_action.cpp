#include "desktop/desktop_action.h"

#include "base/settings.h"
#include "base/utf8.h"
#include "desktop/claude_desktop_profile.h"
#include "desktop/codex_desktop_profile.h"
#include "desktop/desktop_credential.h"
#include "desktop/open_desktop.h"
#include "history/desktop_history.h"
#include "process/own_executable.h"
#include "service/http_client.h"
#include "store/clients.h"
#include "store/connection_record.h"

namespace velnor {

namespace {

// The client's saved key and model, when they can serve a desktop application.
Result<ConnectionRecord> usableConnection(const StateDir& state, std::string_view client) {
  Result<ConnectionRecord> record = readConnectionRecord(state, client);
  if (!record || !keyValid(record->key) || trimSpace(record->model).empty() ||
      clientModels(client, {Model{record->model, ""}}).empty()) {
    return Error("сначала сохраните ключ и модель через velnor setup " + std::string(client));
  }
  return record;
}

Result<std::string> executablePath() {
  Result<std::string> path = ownExecutablePath();
  if (!path) return Error::wrap("не удалось найти Velnor Connect", path.error());
  return path;
}

}  // namespace

Status checkDesktopClient(DesktopAction action, std::string_view client) {
  const ClientInfo* info = findClient(client);
  if (info == nullptr || !info->desktopApp || (action == DesktopAction::prepare && client != "claude")) {
    return Error("укажите клиент Claude или Codex, для prepare доступен Claude");
  }
  return {};
}

Status runDesktopAction(DesktopAction action, std::string_view client, const std::vector<Model>& models,
                        Writer& out) {
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) return state.error();
  // The credential helper runs every time an application needs the key: it
  // never makes a connection object.
  if (action == DesktopAction::credential) {
    if (Status s = checkDesktopClient(action, client); !s) return s;
    return desktopCredential(*state, client, out);
  }
  http::Client http;
  return runDesktopAction(*state, http, action, client, models, out);
}

Status runDesktopAction(const StateDir& state, http::Client& http, DesktopAction action, std::string_view client,
                        const std::vector<Model>& models, Writer& out) {
  if (Status s = checkDesktopClient(action, client); !s) return s;
  if (action == DesktopAction::credential) return desktopCredential(state, client, out);

  Result<ConnectionRecord> saved = usableConnection(state, client);
  if (!saved) return saved.error();
  Result<std::string> executable = executablePath();
  if (!executable) return executable.error();

  const RequestLimits limits;
  const std::string base = resolveBase(http, baseCandidates(), limits);
  std::vector<Model> catalogue = models;
  if (client == "claude" && catalogue.empty()) {
    Result<std::vector<Model>> fetched = fetchModels(http, base, saved->key, limits);
    if (!fetched) return fetched.error();
    catalogue = std::move(*fetched);
  }

  if (action == DesktopAction::prepare) {
    const std::string path = state.claudeDesktopImport();
    if (Status s = writeClaudeDesktopProfile(path, *executable, base, saved->model, catalogue); !s) return s;
    return out.write(path + "\n");
  }

  const DesktopProfileDir profile = state.desktopProfile(client);
  const Status written =
      client == "codex"
          ? writeCodexDesktopProfile(profile.codexDesktopConfig(), *executable, base, saved->model)
          : writeClaudeLaunchProfile(profile.claudeConfigLibrary(), *executable, base, saved->model, catalogue);
  if (!written) return written;
  importDesktopHistory(client, profile.dir());
  return openDesktop(client, profile);
}

}  // namespace velnor
