#pragma once
// A DNS server for a private network namespace (see private_network.h): it
// answers every name with the address 127.0.0.1 (and no IPv6 address), so that a
// client calling any host reaches a stand-in listening there, and it records
// each name asked. Together with a stand-in in StandinMode::elsewhere on port
// 443, it is the rest of the world as far as the clients can tell.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace velnor::support {

class NameServer {
 public:
  // Answers UDP queries on 127.0.0.1:`port` from its own thread before returning.
  static Result<std::unique_ptr<NameServer>> start(std::uint16_t port);
  ~NameServer();  // stops answering and joins the thread
  NameServer(const NameServer&) = delete;
  NameServer& operator=(const NameServer&) = delete;

  // Each name asked, lower-cased, in order (a name asked for IPv4 and IPv6
  // addresses appears twice).
  std::vector<std::string> names() const;

 private:
  struct Impl;
  explicit NameServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnor::support
