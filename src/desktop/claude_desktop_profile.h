#pragma once
// Claude Desktop's gateway configuration: the stand-alone file the user imports
// by hand, and the applied entry of the isolated profile's configuration library.
// The configuration names this program as the credential helper; it never holds
// the key.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "service/catalogue.h"
#include "store/state_dir.h"

namespace velnor {

// The one fixed identifier of the Velnor entry in the configuration library, the
// same on every machine; the entry's file is this identifier and ".json".
inline constexpr std::string_view kClaudeLibraryEntryId = "2a963a93-9db2-429c-a239-ef2f34602ceb";

// The gateway configuration's variable parts.
struct ClaudeGatewayProfile {
  std::string credentialHelper;     // the program's own absolute path
  std::string baseUrl;              // a candidate base address, without "/v1"
  std::vector<std::string> models;  // never empty
};

// The models Claude Desktop offers: the saved model first, then the other Claude
// models of `catalogue` in its order, at most 200 and none twice. Empty when the
// saved model is blank or not among the catalogue's Claude models.
std::vector<std::string> claudeDesktopModelList(std::string_view savedModel, const std::vector<Model>& catalogue);

// Checks the parts and builds the configuration. Errors: "неверный путь к Velnor
// Connect" for an executable path that is empty, relative, holds a NUL or is not
// UTF-8; "неверные настройки подключения Claude Code" for a base address outside
// the build's candidates or an empty model list.
Result<ClaudeGatewayProfile> claudeDesktopProfile(std::string_view executable, std::string_view base,
                                                  std::string_view savedModel, const std::vector<Model>& catalogue);

// The configuration as a JSON object, members in ascending byte order; the
// isolated profile's entry also carries deploymentMode "3p".
json::Value claudeGatewayJSON(const ClaudeGatewayProfile& profile, bool isolated);

// Builds the configuration and writes it (without deploymentMode) to `path`.
// Nothing is written when building fails.
Status writeClaudeDesktopProfile(const std::string& path, std::string_view executable, std::string_view base,
                                 std::string_view savedModel, const std::vector<Model>& catalogue);

// Writes the configuration library in `libraryDir` (D/Claude-3p/configLibrary):
// the entry file with deploymentMode, then _meta.json naming that entry as the
// only and applied one. Other files in the directory stay; _meta.json is not
// written when the entry could not be.
Status writeClaudeLaunchProfile(const std::string& libraryDir, std::string_view executable, std::string_view base,
                                std::string_view savedModel, const std::vector<Model>& catalogue);

// The environment Claude Desktop is opened with on `profile`: one assignment,
// CLAUDE_CONFIG_DIR of its code data directory.
std::vector<std::string> claudeDesktopEnvironment(const DesktopProfileDir& profile);

}  // namespace velnor
