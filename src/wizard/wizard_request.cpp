#include "wizard/wizard_request.h"

#include "base/json.h"
#include "base/utf8.h"

namespace velnor {

Result<WizardRequest> decodeWizardRequest(std::string_view body) {
  if (body.size() > kWizardBodyLimit) body = body.substr(0, kWizardBodyLimit);
  Result<json::Value> value = json::parseFirst(body);
  if (!value) return value.error();
  if (Status s = json::requireObject(*value); !s) return s.error();
  WizardRequest request;
  for (auto [name, target] :
       {std::pair{"client", &request.client}, std::pair{"key", &request.key}, std::pair{"model", &request.model}}) {
    if (Status s = json::readString(*value, name, *target); !s) return s.error();
  }
  // A pasted key often brings a blank or a line feed from the copy; the key is
  // what lies between, checked afterwards like any other.
  request.key = std::string(trimSpace(request.key));
  return request;
}

}  // namespace velnor
