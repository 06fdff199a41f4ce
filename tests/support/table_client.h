#pragma once
// The client table's entry for an identifier that tests know to be in it.

#include <cstdlib>
#include <string_view>

#include "store/clients.h"

namespace velnor::support {

inline const ClientInfo& tableClient(std::string_view id) {
  const ClientInfo* client = findClient(id);
  if (client == nullptr) std::abort();  // a test names a client the table does not have
  return *client;
}

}  // namespace velnor::support
