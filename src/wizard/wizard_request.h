#pragma once
// The JSON body of every wizard action.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

// At most this many bytes of an action's body are read; the first JSON value has
// to end within them.
inline constexpr std::size_t kWizardBodyLimit = 8192;

struct WizardRequest {
  std::string client;
  std::string key;
  std::string model;
};

// Decodes the first JSON value of `body` (the first kWizardBodyLimit bytes at
// most; the caller passes no more) as a WizardRequest: an object whose text
// members client, key and model match regardless of letter case; unknown members
// are ignored, missing ones stay empty, anything after the value is ignored.
// The key comes without the white space at its ends (trimSpace), nothing else
// of it changed.
// Fails on an empty body, invalid JSON, a value that does not end within `body`,
// a value that is not an object, or a member of another type than text.
Result<WizardRequest> decodeWizardRequest(std::string_view body);

}  // namespace velnor
