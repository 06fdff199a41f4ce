#pragma once
// Saving and removing a client's connection record.

#include <string_view>
#include <vector>

#include "base/error.h"
#include "service/catalogue.h"

namespace velnor {

// Saves the client's connection once `modelId` is found in `models` (the client's
// filtered catalogue); installs the Continue profile for `continue`; refuses `gemini`.
Status saveConnection(std::string_view client, std::string_view base, std::string_view key,
                      std::string_view modelId, const std::vector<model>& models);

// Writes the client's files (called by saveConnection only).
Status setupFiles(std::string_view client, std::string_view key, std::string_view modelId,
                  std::string_view base);

// Deletes the client's connection record and its launcher settings.
Status removeConnection(std::string_view client);

}  // namespace velnor
