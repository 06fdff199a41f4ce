#pragma once
// The wizard's request handling without sockets: which reply a request gets, and
// which service call an accepted action makes. The HTTP server (http_server.h)
// feeds it and writes its replies.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/writer.h"
#include "desktop/desktop_action.h"
#include "service/catalogue.h"
#include "wizard/wizard_request.h"

namespace velnor {

// What the handler needs of a request, taken from its head.
struct RequestHead {
  std::string method;
  std::string target;         // the request target as sent, e.g. "/models" or "/?x"
  std::string host;           // the Host header; empty when missing
  bool hostRepeated = false;  // more than one Host header was sent
  std::string origin;         // the first Origin header; empty when missing
  std::string token;          // the first X-Velnor-Token header; empty when missing
  // A Transfer-Encoding was sent whose last coding is not chunked: where the body
  // ends cannot be known, so the request is refused and its connection closed.
  bool unframedBody = false;
};

struct HttpReply {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
  std::string body;

  // The value of the first header named `name` (ASCII case ignored), or "".
  std::string header(std::string_view name) const;
};

// An action that passed every check and is run under the wizard lock.
struct WizardAction {
  std::string path;
  WizardRequest request;
  const ClientInfo* client = nullptr;  // the table's entry for request.client, looked up once
};

// The service calls the actions make; tests replace them. An error that
// is(errHomeUnset) ends the whole wizard (see WizardRequestHandler::fatalError).
// A removal refused because the Continue profile could not be put back
// is(errContinueKept).
struct WizardServices {
  std::function<Result<ClientCatalogue>(const ClientInfo& client, std::string_view key)> connectionModels;
  std::function<Status(const ClientInfo& client, std::string_view base, std::string_view key, std::string_view modelId,
                       const std::vector<Model>& models)>
      saveConnection;
  std::function<Status(const ClientInfo& client)> removeConnection;
  std::function<Status(DesktopAction action, const ClientInfo& client, const std::vector<Model>& models, Writer& out)>
      runDesktopAction;
};

// The program's own service calls.
WizardServices realWizardServices();

// The request handler of one wizard run. Every path is routed to it. Thread-safe:
// screening may run on any thread at any time; `perform` needs lock() held.
class WizardRequestHandler {
 public:
  WizardRequestHandler(std::string listenerAddress, const std::string& client, std::string token,
                       WizardServices services);

  // The checks that need only the head: the page, or a rejection of the framing,
  // host, method, path, origin or token. Nothing means the request is an action whose
  // body is to be read next.
  std::optional<HttpReply> screenHead(const RequestHead& head) const;

  // Decodes an action's body (its first kWizardBodyLimit bytes; more are not
  // looked at): the accepted action, or the reply to a bad body.
  std::variant<WizardAction, HttpReply> acceptBody(const RequestHead& head, std::string_view body) const;

  // Runs an accepted action and returns its reply. The caller holds lock() until
  // that reply has been written, so actions never interleave.
  HttpReply perform(const WizardAction& action) const;

  // The whole handling of one request with its body (tests and simple callers):
  // screening, decoding, then the action under the lock.
  HttpReply handle(const RequestHead& head, std::string_view body) const;

  // wizardLock: serialises every accepted action of this run.
  std::mutex& lock() const { return *lock_; }

  // Called (under the lock) when an action met an error that leaves the wizard
  // nothing to do, such as an unset HOME; the wizard stops serving then.
  void onFatal(std::function<void()> stop) { onFatal_ = std::move(stop); }
  // That error, once one happened; call after serving has ended.
  std::optional<Error> fatalError() const;

  const std::string& page() const { return page_; }

 private:
  std::string listener_;
  std::string origin_;
  std::string token_;
  std::string page_;
  WizardServices services_;
  std::unique_ptr<std::mutex> lock_;
  std::function<void()> onFatal_;
  // Written under lock_ by perform, read by fatalError.
  mutable std::unique_ptr<std::optional<Error>> fatal_;

  // The error reply for a failed service call, noting a fatal error first.
  HttpReply failed(unsigned status, const Error& error) const;
};

// Builds the page for `client` and returns the handler for requests to
// `listenerAddress` ("127.0.0.1:PORT") that carry `token`.
WizardRequestHandler wizardHandler(std::string_view listenerAddress, std::string_view client, std::string_view token,
                                   WizardServices services = realWizardServices());

}  // namespace velnor
