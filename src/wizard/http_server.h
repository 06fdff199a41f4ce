#pragma once
// The wizard's HTTP/1.1 server on the IPv4 loopback address.
//
// One I/O thread reads requests, answers the page and every rejection, and writes
// replies, for all connections at once. Accepted actions run one at a time on a
// separate action thread that holds the handler's lock until the action's reply
// has been written; a slow action therefore never delays a page load or a
// rejection.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "wizard/wizard_handler.h"

namespace velnor {

// How long a client may take. The wizard uses the defaults; tests shorten them.
struct ServerDeadlines {
  std::chrono::milliseconds header{5000};    // from the first byte of a request to the end of its headers
  std::chrono::milliseconds request{30000};  // from the first byte of a request to the end of its body
  std::chrono::milliseconds write{30000};    // to write one reply
  std::chrono::milliseconds idle{30000};     // between requests on a kept-alive connection
};

// Largest request head accepted; a longer one closes the connection. Browsers
// send every cookie set for 127.0.0.1 by any local server, whatever its port.
inline constexpr std::uint32_t kHeaderLimit = 64 * 1024;

class HttpServer {
 public:
  // Binds TCP 127.0.0.1 on a port the system chooses. The socket is closed when
  // the server is destroyed.
  static Result<std::unique_ptr<HttpServer>> listenLoopback(ServerDeadlines deadlines = {});

  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The bound address, "127.0.0.1:PORT".
  const std::string& address() const;

  // Serves `handler` on the calling thread until accepting fails (that error is
  // returned) or stop() is called (nothing is returned). Call once.
  Status serve(const WizardRequestHandler& handler);

  // Ends serve() from any thread: no further reads or writes; an action that is
  // running finishes first.
  void stop();

  class Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> state);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnor
