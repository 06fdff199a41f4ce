// velnor-page-tables: writes the client table's facts that the setup page needs
// as one compact JSON object, for the page to carry from the build on:
//
//   {"clients":[{"id":"claude","name":"Claude Code","profile":false},…],
//    "preferred":{"claude":["claude-sonnet-5-5",…],"codex":[…]}}
//
// `clients` are the page's choices, in table order: every client a connection
// can be saved for, with whether a save installs the managed profile;
// `preferred` holds each client's preferred models, most preferred first
// (clients without any are left out). Inside the page's script the JSON writer's escaping of <, >
// and & keeps the text from ending the script element.
//
//   velnor-page-tables OUTPUT
#include <cstdio>
#include <fstream>

#include "base/json.h"
#include "store/clients.h"

int main(int argc, char** argv) {
  using namespace velnor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: velnor-page-tables OUTPUT\n");
    return 2;
  }
  json::Value clients = json::Value::array();
  for (std::string_view id : listedClients()) {
    const ClientInfo& client = *findClient(id);
    clients.push(json::Value::object({{"id", json::Value::string(std::string(client.id))},
                                      {"name", json::Value::string(std::string(client.displayName))},
                                      {"profile", json::Value::boolean(client.managedProfile)}}));
  }
  json::Value preferred = json::Value::object();
  for (const ClientInfo& client : clientTable()) {
    if (client.preferredModels.empty()) continue;
    json::Value models = json::Value::array();
    for (const std::string& model : client.preferredModels) models.push(json::Value::string(model));
    preferred.add(std::string(client.id), std::move(models));
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  const json::Value tables =
      json::Value::object({{"clients", std::move(clients)}, {"preferred", std::move(preferred)}});
  out << json::encode(tables, json::Style::Compact);
  out.close();
  if (!out) {
    std::fprintf(stderr, "velnor-page-tables: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
