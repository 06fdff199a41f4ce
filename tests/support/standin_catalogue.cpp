// The stand-in's catalogue, the same wherever the stand-in runs.
#include <set>

#include "base/json.h"
#include "store/clients.h"
#include "support/standin_server.h"

namespace velnor::support {

// The pieces join into a single line of JSON with a closing newline. The last entry has an empty
// display_name, so readers of this list also meet a model without one.
std::string defaultCatalogue() {
  return R"({"object":"list","data":[)"
         R"({"id":"claude-opus-4-5","display_name":"Claude Opus 4.5","type":"model"},)"
         R"({"id":"claude-sonnet-4-5","display_name":"Claude Sonnet 4.5","type":"model"},)"
         R"({"id":"claude-haiku-4-5","display_name":"Claude Haiku 4.5","type":"model"},)"
         R"({"id":"gpt-5","display_name":"GPT-5","type":"model"},)"
         R"({"id":"gpt-5-mini","display_name":"GPT-5 mini","type":"model"},)"
         R"({"id":"gpt-image-1","display_name":"GPT Image 1","type":"model"},)"
         R"({"id":"text-embedding-3-small","display_name":"","type":"model"}]})"
         "\n";
}

Result<std::string> withPreferredModels(std::string_view catalogue) {
  using json::Value;
  // Text that does not parse, or whose top level is not an object, is returned as an error; a
  // missing or non-array "data" merely counts as an empty list.
  Result<Value> reply = json::parseFirst(catalogue);
  if (!reply) return reply.error();
  if (Status s = json::requireObject(*reply); !s) return s.error();
  std::vector<Value> entries;
  std::set<std::string> ids;
  if (const Value* data = json::member(*reply, "data"); data != nullptr && data->isArray()) {
    for (const Value& entry : data->items()) {
      std::string id;
      // The result is ignored on purpose: an entry without a readable id is still copied to the
      // output.
      if (entry.isObject()) (void)json::readString(entry, "id", id);
      ids.insert(id);
      entries.push_back(entry);
    }
  }
  for (const ClientInfo& client : clientTable()) {
    for (const std::string& model : client.preferredModels) {
      // insert() reports true only for a new id, so a model that two clients prefer is added once.
      if (ids.insert(model).second) {
        entries.push_back(Value::object({{"id", Value::string(model)}, {"display_name", Value::string("")}}));
      }
    }
  }
  return json::encode(Value::object({{"data", Value::array(std::move(entries))}}), json::Style::Compact) + "\n";
}

}  // namespace velnor::support
