#pragma once
// The program's HTTPS client for the service: GET requests over libcurl.
//
// libcurl is loaded the first time a request is made, so commands that never
// touch the network start without it. Every request verifies the server's
// certificate (against caBundle() when the build names one), speaks HTTPS only,
// follows no redirect, honours the usual proxy environment variables as curl
// does, and ends at a total time limit that includes reading the body. A key
// given as a bearer token is sent in the Authorization header and nowhere else:
// it never appears in an error text.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor::http {

// The request got no HTTP answer: libcurl could not be loaded, or name
// resolution, connection, TLS, the time limit or the reading of the body failed.
extern const Sentinel errUnreachable;

// The address cannot be requested at all (malformed, or not an HTTPS address).
extern const Sentinel errBadAddress;

struct Reply {
  long status = 0;
  std::string body;  // empty unless the status is the one whose body was wanted
};

struct GetOptions {
  std::chrono::milliseconds timeout{0};  // whole exchange, body included
  std::string bearer;                    // sent as "Authorization: Bearer <bearer>" when not empty
  std::size_t cap = 0;                   // at most this many body bytes are kept; reaching it ends the read
  // Called with each newly received piece of the body; returning true ends the
  // read there (the caller has what it needs). May be empty.
  std::function<bool(std::string_view piece)> complete;
  // Only a reply with this status has its body read. Any other status is
  // returned as soon as its headers are in, its body unread.
  long bodyStatus = 200;
};

// One connection cache. Requests made through the same Client reuse each
// other's connections (and TLS sessions) to the same origin, so a probe
// followed by a real request costs one handshake. Not thread-safe: use one
// Client per thread. Destroying it closes its connections.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends GET without credentials to each address and returns the index of
  // the first address, in list order, that answered with any HTTP status; a
  // later address wins only once every earlier one has failed. Nothing when
  // none answered. The requests overlap: each next one starts when every
  // earlier one has failed or after `headStart` since the previous start, so
  // a healthy first address usually costs the only connection made. Each
  // request ends after `timeout`. The winner's (small) body is read to the end
  // so that its connection stays open for the next request.
  std::optional<std::size_t> firstAnswering(std::span<const std::string> urls, std::chrono::milliseconds timeout,
                                            std::chrono::milliseconds headStart);

  // Sends one GET request. Fails with errBadAddress or errUnreachable; a reply
  // with any status is a success. When the body is cut by `cap` or by
  // `complete`, the reply holds what was received up to there.
  Result<Reply> get(const std::string& url, const GetOptions& options);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velnor::http
