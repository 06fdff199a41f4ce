#pragma once
// The clients the program knows, and the models it prefers for the desktop apps.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// Client identifier -> display name: claude, codex, aider, continue, gemini.
const std::map<std::string, std::string, std::less<>>& clientNames();

// True when `client` is a key of clientNames (byte for byte).
bool knownClient(std::string_view client);

// The display name of `client`, or nothing when it is not in the table.
std::optional<std::string> displayName(std::string_view client);

// The preferred models of `client`, most preferred first; empty for clients
// without a row.
const std::vector<std::string>& preferredModels(std::string_view client);

}  // namespace velnor
