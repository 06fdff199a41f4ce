/*
 * Decides what each request to the wizard gets. Screening works from the head alone and yields the
 * page, a rejection or nothing; in the last case the body is decoded into an action, which then
 * runs under the lock and calls the services. The steps build on each other: perform checks
 * neither the token nor the client again. Actions share the first fatal error, which is written
 * and read under that lock.
 */
#include "wizard/wizard_handler.h"

#include <strings.h>

#include "base/json.h"
#include "base/settings.h"
#include "service/connection.h"
#include "store/clients.h"
#include "store/state_dir.h"
#include "wizard/wizard_page.h"

namespace velnor {

namespace {

constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "form-action 'none'; frame-ancestors 'none'";
constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";
constexpr std::string_view kBadRequest = "Неверный запрос";

// Every reply of the wizard starts with these headers, rejections included.
HttpReply baseReply() {
  HttpReply reply;
  reply.headers = {{"Cache-Control", "no-store"},
                   {"Referrer-Policy", "no-referrer"},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Content-Security-Policy", std::string(kContentSecurityPolicy)}};
  return reply;
}

HttpReply errorReply(unsigned status, std::string_view text) {
  HttpReply reply = baseReply();
  reply.status = status;
  reply.headers.emplace_back("Content-Type", kTextPlain);
  reply.body = std::string(text) + "\n";
  return reply;
}

HttpReply jsonReply(const json::Value& value) {
  HttpReply reply = baseReply();
  reply.headers.emplace_back("Content-Type", "application/json");
  reply.body = json::encode(value, json::Style::Compact) + "\n";
  return reply;
}

// {"ok":true} without a content type of its own: the server labels it plain text.
HttpReply okReply() {
  HttpReply reply = baseReply();
  reply.body = R"({"ok":true})";
  return reply;
}

// The path of a request target: everything before the query.
std::string_view targetPath(std::string_view target) { return target.substr(0, target.find('?')); }

// Compares in time that depends only on the lengths, so a wrong token reveals
// nothing about how much of it matched.
bool sameSecret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Differences pile up by OR with no early exit: 'a' against 'c' gives 0x61 ^ 0x63 = 0x02, and
    // no later equal byte can clear it.
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return diff == 0;
}

json::Value modelList(const std::vector<Model>& models) {
  json::Value list = json::Value::array();
  for (const Model& m : models) {
    list.push(json::Value::object(
        {{"id", json::Value::string(m.id)}, {"display_name", json::Value::string(m.display_name)}}));
  }
  return list;
}

}  // namespace

std::string HttpReply::header(std::string_view name) const {
  // The sizes are compared first because strncasecmp looks at n.size() characters: without that, a
  // header "Host" would match the longer name "Hostname".
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return {};
}

WizardServices realWizardServices() {
  // The wizard starts without a home directory; the actions that need one find
  // it (or its absence) when they run.
  WizardServices services;
  services.connectionModels = [](const ClientInfo& client, std::string_view key) {
    return connectionModels(client, key);
  };
  services.saveConnection = [](const ClientInfo& client, std::string_view base, std::string_view key,
                               std::string_view modelId, const std::vector<Model>& models) -> Status {
    Result<StateDir> state = StateDir::fromEnvironment();
    if (!state) return state.error();
    return saveConnection(*state, client, base, key, modelId, models);
  };
  services.removeConnection = [](const ClientInfo& client) -> Status {
    Result<StateDir> state = StateDir::fromEnvironment();
    if (!state) return state.error();
    return removeConnection(*state, client);
  };
  services.runDesktopAction = [](DesktopAction action, const ClientInfo& client, const std::vector<Model>& models,
                                 Writer& out) { return runDesktopAction(action, client, models, out); };
  return services;
}

WizardRequestHandler::WizardRequestHandler(std::string listenerAddress, const std::string& client, std::string token,
                                           WizardServices services)
    : listener_(std::move(listenerAddress)),
      origin_("http://" + listener_),
      token_(std::move(token)),
      page_(wizardPage(client, pagePlatform(desktopAppsAvailable(), systemName()))),
      services_(std::move(services)),
      lock_(std::make_unique<std::mutex>()),
      fatal_(std::make_unique<std::optional<Error>>()) {}

// Takes the lock that the caller of perform already holds. std::mutex is not recursive, so this
// must not be called from an action or from the onFatal callback.
std::optional<Error> WizardRequestHandler::fatalError() const {
  std::lock_guard<std::mutex> hold(lock());
  return *fatal_;
}

HttpReply WizardRequestHandler::failed(unsigned status, const Error& error) const {
  // Only the first fatal error is kept and passed on to the callback; a later one still gets its
  // error reply. The callback runs with the lock held, before the reply is returned.
  if (error.is(errHomeUnset) && !fatal_->has_value()) {
    *fatal_ = error;
    if (onFatal_) onFatal_();
  }
  return errorReply(status, error.text());
}

std::optional<HttpReply> WizardRequestHandler::screenHead(const RequestHead& head) const {
  if (head.unframedBody) return errorReply(400, kBadRequest);
  // Only the exact printed address is served: a page reached under another name
  // (localhost, a rebinding DNS name) would be another origin.
  if (head.hostRepeated || head.host != listener_) return errorReply(403, "Invalid host");
  std::string_view path = targetPath(head.target);
  // A browser keeps the fragment to itself, so the page request cannot carry the token and is
  // answered without one. "/?x" gets the page too, as the query is already cut off.
  if (path == "/" && head.method == "GET") {
    HttpReply reply = baseReply();
    reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    reply.body = page_;
    return reply;
  }
  // The origin must match exactly; a missing header reads as empty and fails as well. The path is
  // not checked here, so an unknown one gets its 404 from perform, after the token and body
  // checks.
  if (head.method != "POST" || head.origin != origin_) return errorReply(403, "Forbidden");
  if (!sameSecret(head.token, token_)) return errorReply(403, "Forbidden");
  return std::nullopt;
}

std::variant<WizardAction, HttpReply> WizardRequestHandler::acceptBody(const RequestHead& head,
                                                                       std::string_view body) const {
  Result<WizardRequest> request = decodeWizardRequest(body);
  const ClientInfo* client = request ? findClient(request->client) : nullptr;
  if (client == nullptr) return errorReply(400, kBadRequest);
  // The client was looked up before the request is moved; the pointer stays good because it refers
  // to the client table, not to the request's text.
  return WizardAction{std::string(targetPath(head.target)), std::move(*request), client};
}

HttpReply WizardRequestHandler::perform(const WizardAction& action) const {
  const WizardRequest& request = action.request;
  const ClientInfo& client = *action.client;
  const std::string& path = action.path;

  if (path == "/desktop/open" || path == "/desktop/prepare") {
    BufferWriter out;
    const DesktopAction action = path == "/desktop/open" ? DesktopAction::open : DesktopAction::prepare;
    if (Status s = services_.runDesktopAction(action, client, {}, out); !s) return failed(400, s.error());
    std::string profile = out.text();
    // One trailing newline is cut: "p\n" gives "p", and a lone newline gives an empty text, which
    // leaves "profile" out of the reply.
    if (!profile.empty() && profile.back() == '\n') profile.pop_back();
    json::Value reply = json::Value::object();
    if (!profile.empty()) reply.add("profile", json::Value::string(profile));
    return jsonReply(reply);
  }

  if (path == "/disconnect") {
    // A hand-edited Continue profile stays, and so does the connection.
    if (Status s = services_.removeConnection(client); !s) {
      // 409 marks the refusal that leaves the connection in place; other failures are 500.
      return failed(s.error().is(errContinueKept) ? 409 : 500, s.error());
    }
    return okReply();
  }

  // Saving starts with the same lookup as listing, so a key that fails it is not saved. The base
  // and key passed on are those the lookup returned, not the request's own text.
  if (path == "/models" || path == "/save") {
    Result<ClientCatalogue> found = services_.connectionModels(client, request.key);
    if (!found) return failed(400, found.error());
    if (path == "/models") return jsonReply(modelList(found->models));
    if (Status s = services_.saveConnection(client, found->base, found->key, request.model, found->models); !s) {
      return failed(400, s.error());
    }
    return okReply();
  }

  return errorReply(404, "404 page not found");
}

HttpReply WizardRequestHandler::handle(const RequestHead& head, std::string_view body) const {
  if (std::optional<HttpReply> reply = screenHead(head)) return *reply;
  std::variant<WizardAction, HttpReply> accepted = acceptBody(head, body);
  if (auto* reply = std::get_if<HttpReply>(&accepted)) return *reply;
  // Taken last, so a rejection does not wait for a running action. It is released when the reply
  // is returned, not once it is written.
  std::lock_guard<std::mutex> hold(lock());
  return perform(std::get<WizardAction>(accepted));
}

WizardRequestHandler wizardHandler(std::string_view listenerAddress, std::string_view client, std::string_view token,
                                   WizardServices services) {
  return WizardRequestHandler(std::string(listenerAddress), std::string(client), std::string(token),
                              std::move(services));
}

}  // namespace velnor
