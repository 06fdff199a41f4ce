#pragma once
// The managed Continue profile ~/.continue/config.yaml and its backups.

#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

// The managed profile text for key, model and base address.
std::string continueProfile(std::string_view key, std::string_view modelId, std::string_view base);

// Installs the managed profile, keeping the user's own aside on the first save.
Status configureContinue(std::string_view key, std::string_view modelId, std::string_view base);

// Puts the user's profile back; refuses when the managed profile was edited.
Status restoreContinue();

}  // namespace velnor
