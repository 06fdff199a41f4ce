/*
 * Serves one request of the wrapper application: runDesktopBridge reads the bytes,
 * parseDesktopRequest decodes them, handleDesktopRequest picks the operation, and
 * encodeDesktopResponse forms the answer. A launch checks the key with the service, saves the
 * connection and the desktop key, then runs the open action on the same state directory. Failures
 * before the request is understood come back as a Status with nothing written, while failures of
 * the operation itself travel inside the JSON response.
 */
#include "desktop/desktop_bridge.h"

#include <algorithm>

#include "base/fs.h"
#include "base/json.h"
#include "base/utf8.h"
#include "desktop/desktop_action.h"
#include "service/connection.h"
#include "store/clients.h"
#include "store/connection_record.h"

namespace velnor {

namespace {

constexpr std::string_view kBadRequest = "неверный запрос приложения";

bool offers(const std::vector<Model>& catalogue, std::string_view id) {
  return std::any_of(catalogue.begin(), catalogue.end(), [&](const Model& m) { return m.id == id; });
}

// Discards what the open action would print (it prints nothing).
class DiscardWriter : public Writer {
 public:
  Status write(std::string_view) override { return {}; }
};

Result<DesktopResponse> launch(const StateDir& state, const OfficialHomes& official, const ClientInfo& client,
                               std::string_view requestKey) {
  std::string key(trimSpace(requestKey));
  // The stored key stands in only for a blank request key. A key that was supplied but is
  // malformed is refused below, not replaced by the stored one.
  if (key.empty()) {
    Result<std::string> stored = readDesktopKey(state);
    if (stored) key = *stored;
  }
  if (!keyValid(key)) return Error("вставьте API-ключ Velnor");

  // Nothing has been saved yet, so a key that fails this check leaves the earlier connection and
  // desktop key as they were.
  Result<ClientCatalogue> found = connectionModels(client, key);
  if (!found) return found.error();

  Result<ConnectionRecord> saved = readConnectionRecord(state, client.id);
  const std::string chosen = desktopDefaultModel(client, found->models, saved ? saved->model : "");
  // Must come before the open action, which reads this record back through usableConnection and
  // takes the key and model from it.
  if (Status s = saveConnection(state, client, found->base, found->key, chosen, found->models); !s) {
    return s.error();
  }
  // A failure here or later does not undo the connection saved above.
  if (Status s = saveDesktopKey(state, found->key); !s) return s.error();

  // The opening uses the base address and catalogue just checked: one TLS
  // handshake for the whole launch.
  DiscardWriter discard;
  if (Status s = runDesktopAction(state, official, DesktopAction::open, client, *found, discard); !s) {
    return s.error();
  }
  return DesktopResponse{.configured = true, .error = {}};
}

// The answer depends on the shared desktop key record alone, so it is the same for either client
// and says nothing about their connections.
DesktopResponse status(const StateDir& state) {
  Result<std::string> key = readDesktopKey(state);
  return DesktopResponse{.configured = key.ok() && keyValid(*key), .error = {}};
}

Result<DesktopResponse> disconnect(const StateDir& state, const ClientInfo& client) {
  (void)removeConnection(state, client);  // the key record goes even when the connection cannot
  // A record that is already gone counts as success, so disconnecting twice gives the same answer.
  if (Status s = removeFile(state.desktopKeyRecord()); !s && !s.error().is(errNotExist)) return s.error();
  return DesktopResponse{};
}

}  // namespace

Result<DesktopRequest> parseDesktopRequest(std::string_view bytes) {
  Result<json::Value> value = json::parseExact(bytes);
  if (!value || !json::requireObject(*value)) return Error(std::string(kBadRequest));
  DesktopRequest request;
  if (!json::readString(*value, "action", request.action) || !json::readString(*value, "client", request.client) ||
      !json::readString(*value, "key", request.key)) {
    return Error(std::string(kBadRequest));
  }
  return request;
}

std::string encodeDesktopResponse(const DesktopResponse& response) {
  json::Value object = json::Value::object({{"configured", json::Value::boolean(response.configured)}});
  if (!response.error.empty()) object.add("error", json::Value::string(response.error));
  return json::encode(object, json::Style::Compact) + "\n";
}

std::string desktopDefaultModel(const ClientInfo& client, const std::vector<Model>& catalogue,
                                std::string_view savedModel) {
  // The client's order of preference decides, not the catalogue's: with preferences A, B and a
  // catalogue of B, A the result is A. The saved model counts only when no preferred one is
  // offered.
  for (const std::string& preferred : client.preferredModels) {
    if (offers(catalogue, preferred)) return preferred;
  }
  if (offers(catalogue, savedModel)) return std::string(savedModel);
  // Calling front on an empty vector is undefined, hence the header's demand for a non-empty
  // catalogue.
  return catalogue.front().id;
}

Result<DesktopResponse> handleDesktopRequest(const StateDir& state, const OfficialHomes& official,
                                             const DesktopRequest& request) {
  const ClientInfo* client = findClient(request.client);
  if (client == nullptr || client->desktopApp == DesktopApp::none) return Error("выберите Claude Code или Codex");
  if (request.action == "launch") return launch(state, official, *client, request.key);
  if (request.action == "status") return status(state);
  if (request.action == "disconnect") return disconnect(state, *client);
  return Error("действие приложения недоступно");
}

Status runDesktopBridge(std::FILE* in, Writer& out) {
  // The extra byte reveals an oversized request without reading all of it: 12288 bytes leave one
  // place free and pass, while a longer input fills all 12289 and is refused below.
  std::string bytes(kDesktopRequestLimit + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, in);
    got += n;
    // A zero count means either end of input or a read error; ferror tells them apart after the
    // loop.
    if (n == 0) break;
  }
  if (std::ferror(in) || got > kDesktopRequestLimit) return Error(std::string(kBadRequest));
  bytes.resize(got);

  Result<DesktopRequest> request = parseDesktopRequest(bytes);
  if (!request) return request.error();
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) return state.error();
  Result<DesktopResponse> response = handleDesktopRequest(*state, officialHomesFromEnvironment(*state), *request);
  // The error becomes the response, with configured left at its default of false, so the wrapper
  // still gets a JSON line and this function reports success.
  if (!response) response = DesktopResponse{.error = response.error().text()};
  return out.write(encodeDesktopResponse(*response));
}

}  // namespace velnor
