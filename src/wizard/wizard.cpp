#include "wizard/wizard.h"

#include <string>

#include "base/random.h"
#include "base/writer.h"
#include "process/descriptor_limit.h"
#include "store/clients.h"
#include "wizard/http_server.h"
#include "process/url_opener.h"
#include "wizard/wizard_handler.h"

namespace velnor {

Status wizard(std::string_view client, Writer& out) {
  if (!client.empty() && !knownClient(client)) return Error("неизвестный клиент");

  raiseDescriptorLimit();
  Result<std::unique_ptr<HttpServer>> server = HttpServer::listenLoopback();
  if (!server) return server.error();
  const std::string& listener = (*server)->address();

  // The token travels in the fragment, which the browser never sends to a server.
  Result<std::string> accessToken = token();
  if (!accessToken) return accessToken.error();
  const std::string address = "http://" + listener + "/#" + *accessToken;
  const std::string message =
      "Откройте настройку Velnor: " + address + " \nПосле сохранения вернитесь в терминал. Ctrl+C закрывает мастер.\n";
  // An address line that cannot be written ends the wizard, as lost output ends
  // every command: nothing is served then.
  if (Status printed = out.write(message); !printed) return printed;

  openAddress(address);

  WizardRequestHandler handler = wizardHandler(listener, client, *accessToken);
  HttpServer& serving = **server;
  handler.onFatal([&serving] { serving.stop(); });
  Status served = serving.serve(handler);
  if (std::optional<Error> fatal = handler.fatalError()) return *fatal;
  return served;
}

}  // namespace velnor
