#include "wizard/wizard_handler.h"

#include <strings.h>

#include "base/json.h"
#include "cli/clients.h"
#include "service/connection.h"
#include "service/continue_profile.h"
#include "wizard/wizard_page.h"

namespace velnor {

namespace {

constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "form-action 'none'; frame-ancestors 'none'";
constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";

// Every reply of the wizard starts with these headers, rejections included.
httpReply baseReply() {
  httpReply reply;
  reply.headers = {{"Cache-Control", "no-store"},
                   {"Referrer-Policy", "no-referrer"},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Content-Security-Policy", std::string(kContentSecurityPolicy)}};
  return reply;
}

httpReply errorReply(unsigned status, std::string_view text) {
  httpReply reply = baseReply();
  reply.status = status;
  reply.headers.emplace_back("Content-Type", kTextPlain);
  reply.body = std::string(text) + "\n";
  return reply;
}

httpReply jsonReply(const json::Value& value) {
  httpReply reply = baseReply();
  reply.headers.emplace_back("Content-Type", "application/json");
  reply.body = json::encode(value, json::Style::Compact) + "\n";
  return reply;
}

// {"ok":true} without a content type of its own: the server labels it plain text.
httpReply okReply() {
  httpReply reply = baseReply();
  reply.body = R"({"ok":true})";
  return reply;
}

// The path of a request target: everything before the query.
std::string_view targetPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

// Compares in time that depends only on the lengths, so a wrong token reveals
// nothing about how much of it matched.
bool sameSecret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return diff == 0;
}

json::Value modelList(const std::vector<model>& models) {
  json::Value list = json::Value::array();
  for (const model& m : models) {
    list.push(json::Value::object(
        {{"id", json::Value::string(m.id)}, {"display_name", json::Value::string(m.display_name)}}));
  }
  return list;
}

}  // namespace

std::string httpReply::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return {};
}

wizardServices realWizardServices() {
  wizardServices services;
  services.connectionModels = [](std::string_view client, std::string_view key) {
    return connectionModels(client, key);
  };
  services.saveConnection = [](std::string_view client, std::string_view base, std::string_view key,
                               std::string_view modelId, const std::vector<model>& models) {
    return saveConnection(client, base, key, modelId, models);
  };
  services.removeConnection = [](std::string_view client) { return removeConnection(client); };
  services.restoreContinue = [] { return restoreContinue(); };
  services.runDesktopAction = [](const std::vector<std::string>& words, const std::vector<model>& models,
                                 Writer& out) { return runDesktopAction(words, models, out); };
  return services;
}

wizardRequestHandler::wizardRequestHandler(std::string listenerAddress, std::string client,
                                           std::string token, wizardServices services)
    : listener_(std::move(listenerAddress)),
      origin_("http://" + listener_),
      token_(std::move(token)),
      page_(wizardPage(client)),
      services_(std::move(services)),
      lock_(std::make_unique<std::mutex>()) {}

std::optional<httpReply> wizardRequestHandler::screenHead(const httpRequestHead& head) const {
  // Only the exact printed address is served: a page reached under another name
  // (localhost, a rebinding DNS name) would be another origin.
  if (head.hostRepeated || head.host != listener_) return errorReply(403, "Invalid host");
  std::string_view path = targetPath(head.target);
  if (path == "/" && head.method == "GET") {
    httpReply reply = baseReply();
    reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    reply.body = page_;
    return reply;
  }
  if (head.method != "POST" || head.origin != origin_) return errorReply(403, "Forbidden");
  if (!sameSecret(head.token, token_)) return errorReply(403, "Forbidden");
  return std::nullopt;
}

std::variant<wizardAction, httpReply> wizardRequestHandler::acceptBody(const httpRequestHead& head,
                                                                       std::string_view body) const {
  Result<wizardRequest> request = decodeWizardRequest(body);
  if (!request || !knownClient(request->client)) return errorReply(400, "Неверный запрос");
  return wizardAction{std::string(targetPath(head.target)), std::move(*request)};
}

httpReply wizardRequestHandler::perform(const wizardAction& action) const {
  const wizardRequest& request = action.request;
  const std::string& path = action.path;

  if (path == "/desktop/open" || path == "/desktop/prepare") {
    BufferWriter out;
    std::vector<std::string> words = {path.substr(std::string_view("/desktop/").size()), request.client};
    if (Status s = services_.runDesktopAction(words, {}, out); !s) return errorReply(400, s.error().text());
    std::string profile = out.text();
    if (!profile.empty() && profile.back() == '\n') profile.pop_back();
    json::Value reply = json::Value::object();
    if (!profile.empty()) reply.add("profile", json::Value::string(profile));
    return jsonReply(reply);
  }

  if (path == "/disconnect") {
    if (request.client == "continue") {
      // A hand-edited Continue profile stays, and so does the connection.
      if (Status s = services_.restoreContinue(); !s) return errorReply(409, s.error().text());
    }
    if (Status s = services_.removeConnection(request.client); !s) return errorReply(500, s.error().text());
    return okReply();
  }

  if (path == "/models" || path == "/save") {
    Result<connection> found = services_.connectionModels(request.client, request.key);
    if (!found) return errorReply(400, found.error().text());
    if (path == "/models") return jsonReply(modelList(found->models));
    if (Status s = services_.saveConnection(request.client, found->base, found->key, request.model,
                                            found->models);
        !s) {
      return errorReply(400, s.error().text());
    }
    return okReply();
  }

  return errorReply(404, "404 page not found");
}

httpReply wizardRequestHandler::handle(const httpRequestHead& head, std::string_view body) const {
  if (std::optional<httpReply> reply = screenHead(head)) return *reply;
  std::variant<wizardAction, httpReply> accepted = acceptBody(head, body);
  if (auto* reply = std::get_if<httpReply>(&accepted)) return *reply;
  std::lock_guard<std::mutex> hold(lock());
  return perform(std::get<wizardAction>(accepted));
}

wizardRequestHandler wizardHandler(std::string_view listenerAddress, std::string_view client,
                                   std::string_view token, wizardServices services) {
  return wizardRequestHandler(std::string(listenerAddress), std::string(client), std::string(token),
                              std::move(services));
}

}  // namespace velnor
