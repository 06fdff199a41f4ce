// velnor-page-tables: writes the client table's facts that the setup page needs
// as one compact JSON object, for the page to carry from the build on:
//
//   {"claude":["claude-sonnet-5-5",…],"codex":[…]}
//
// (each client's preferred models, most preferred first; clients without any
// are left out). Inside the page's script the JSON writer's escaping of <, >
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
  json::Value preferred = json::Value::object();
  for (const ClientInfo& client : clientTable()) {
    if (client.preferredModels.empty()) continue;
    json::Value models = json::Value::array();
    for (const std::string& model : client.preferredModels) models.push(json::Value::string(model));
    preferred.add(std::string(client.id), std::move(models));
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << json::encode(preferred, json::Style::Compact);
  out.close();
  if (!out) {
    std::fprintf(stderr, "velnor-page-tables: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
