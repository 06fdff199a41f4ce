/*
 * Builds the gateway configuration in two stages and writes it in two forms. claudeDesktopProfile
 * checks the inputs and settles the model list, then claudeGatewayJSON turns the result into an
 * object without further checks. Both writers finish building before they write; one writes a
 * single file, the other an entry file and the _meta.json that applies it. The key is not among
 * the inputs: the configuration carries the command that fetches it instead.
 */
#include "desktop/claude_desktop_profile.h"

#include <algorithm>

#include "base/path.h"
#include "base/utf8.h"
#include "desktop/profile_checks.h"
#include "store/private_file.h"

namespace velnor {

namespace {

constexpr std::size_t kMaxModels = 200;

json::Value stringArray(const std::vector<std::string>& texts) {
  json::Value array = json::Value::array();
  for (const std::string& t : texts) array.push(json::Value::string(t));
  return array;
}

}  // namespace

std::vector<std::string> claudeDesktopModelList(std::string_view savedModel, const std::vector<Model>& catalogue) {
  const std::vector<Model> claudeModels = clientModels(*findClient("claude"), catalogue);
  if (trimSpace(savedModel).empty()) return {};
  const bool offered =
      std::any_of(claudeModels.begin(), claudeModels.end(), [&](const Model& m) { return m.id == savedModel; });
  if (!offered) return {};

  std::vector<std::string> list = {std::string(savedModel)};
  // The saved model already counts towards the limit, so at most 199 others follow. With b saved
  // and a, b, c in the catalogue the list becomes b, a, c, because the search skips the second b.
  for (const Model& m : claudeModels) {
    if (list.size() >= kMaxModels) break;
    if (std::find(list.begin(), list.end(), m.id) == list.end()) list.push_back(m.id);
  }
  return list;
}

Result<ClaudeGatewayProfile> claudeDesktopProfile(std::string_view executable, std::string_view base,
                                                  std::string_view savedModel, const std::vector<Model>& catalogue) {
  if (!validExecutablePath(executable)) return Error(std::string(kBadExecutablePath));
  // A saved model that is not offered shows up here as an empty list, which the next test turns
  // into the same error as a bad base address.
  std::vector<std::string> models = claudeDesktopModelList(savedModel, catalogue);
  if (!isBaseCandidate(base) || models.empty()) {
    return Error("неверные настройки подключения Claude Code");
  }
  return ClaudeGatewayProfile{std::string(executable), std::string(base), std::move(models)};
}

json::Value claudeGatewayJSON(const ClaudeGatewayProfile& profile, bool isolated) {
  json::Value object = json::Value::object();
  // New members must keep the ascending byte order of the names; deploymentMode sorts before the
  // inference ones and so comes first.
  if (isolated) object.add("deploymentMode", json::Value::string("3p"));
  object.add("inferenceCredentialHelper", json::Value::string(profile.credentialHelper));
  // These words come back as this program's own arguments, and desktopCommand handles them.
  object.add("inferenceCredentialHelperArgs", stringArray({"desktop", "credential", "claude"}));
  object.add("inferenceCredentialKind", json::Value::string("helper-script"));
  object.add("inferenceGatewayAuthScheme", json::Value::string("bearer"));
  object.add("inferenceGatewayBaseUrl", json::Value::string(profile.baseUrl));
  object.add("inferenceModels", stringArray(profile.models));
  object.add("inferenceProvider", json::Value::string("gateway"));
  return object;
}

Status writeClaudeDesktopProfile(const std::string& path, std::string_view executable, std::string_view base,
                                 std::string_view savedModel, const std::vector<Model>& catalogue) {
  Result<ClaudeGatewayProfile> profile = claudeDesktopProfile(executable, base, savedModel, catalogue);
  if (!profile) return profile.error();
  return writeJSON(path, claudeGatewayJSON(*profile, false));
}

Status writeClaudeLaunchProfile(const std::string& libraryDir, std::string_view executable, std::string_view base,
                                std::string_view savedModel, const std::vector<Model>& catalogue) {
  Result<ClaudeGatewayProfile> profile = claudeDesktopProfile(executable, base, savedModel, catalogue);
  if (!profile) return profile.error();
  const std::string id(kClaudeLibraryEntryId);
  // The entry goes first because _meta.json refers to it by id. The id is fixed, so a later run
  // writes to the same two paths instead of adding another entry.
  if (Status s = writeJSON(joinPath({libraryDir, id + ".json"}), claudeGatewayJSON(*profile, true)); !s) {
    return s;
  }
  json::Value entry = json::Value::object({{"id", json::Value::string(id)}, {"name", json::Value::string("Velnor")}});
  json::Value meta = json::Value::object(
      {{"appliedId", json::Value::string(id)}, {"entries", json::Value::array({std::move(entry)})}});
  return writeJSON(joinPath({libraryDir, "_meta.json"}), meta);
}

std::vector<std::string> claudeDesktopEnvironment(const DesktopProfileDir& profile) {
  return {"CLAUDE_CONFIG_DIR=" + profile.claudeDesktopCodeData()};
}

}  // namespace velnor
