#include "service/connection.h"

#include <algorithm>
#include <string>

#include "base/fs.h"
#include "service/continue_profile.h"
#include "store/clients.h"
#include "store/connection_record.h"
#include "store/model_id.h"

namespace velnor {

const Sentinel errContinueKept{"профиль Continue не восстановлен"};

Status saveConnection(const StateDir& state, const ClientInfo& client, std::string_view base, std::string_view key,
                      std::string_view modelId, const std::vector<Model>& models) {
  // Only a model the key can use is stored; identifiers compare byte for byte.
  // A cleaned catalogue holds only valid identifiers; the rule is checked here
  // too, so that whatever list a caller passes, no record holds another.
  const bool offered = std::any_of(models.begin(), models.end(), [modelId](const Model& m) { return m.id == modelId; });
  if (!offered || !modelIdValid(modelId)) return Error("выберите доступную модель");
  return setupFiles(state, client, key, modelId, base);
}

Status setupFiles(const StateDir& state, const ClientInfo& client, std::string_view key, std::string_view modelId,
                  std::string_view base) {
  if (client.managedProfile) {
    if (auto s = configureContinue(state, key, modelId, base); !s.ok()) return s;
  }
  if (!client.saveRefusal.empty()) return Error(std::string(client.saveRefusal));
  return writeConnectionRecord(state.connectionRecord(client.id),
                               ConnectionRecord{std::string(key), std::string(modelId)});
}

Status removeConnection(const StateDir& state, const ClientInfo& client) {
  if (client.managedProfile) {
    // A hand-edited Continue profile stays, and so does the connection.
    if (Status s = restoreContinue(state); !s) return Error(errContinueKept, s.error().text());
  }
  const auto removedOrAbsent = [](const std::string& path) {
    Status removed = removeFile(path);
    return removed.ok() || removed.error().is(errNotExist);
  };
  // The key goes first: a connection still listed is better than a key left
  // behind for a client the user believes disconnected.
  if (client.launch == LaunchStyle::cline && !removedOrAbsent(state.clineProviderSettings())) {
    return Error("не удалось удалить настройки");
  }
  if (!removedOrAbsent(state.connectionRecord(client.id))) return Error("не удалось удалить настройки");
  // The launcher's settings are rebuilt on every run, so a leftover one is harmless.
  (void)removeFile(state.launcherSettings(client.id));
  return {};
}

}  // namespace velnor
