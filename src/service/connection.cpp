#include "service/connection.h"

#include <algorithm>
#include <string>

#include "base/fs.h"
#include "base/path.h"
#include "cli/state.h"
#include "service/continue_profile.h"

namespace velnor {

Status saveConnection(std::string_view client, std::string_view base, std::string_view key,
                      std::string_view modelId, const std::vector<model>& models) {
  // Only a model the key can use is stored; identifiers compare byte for byte.
  const bool offered = std::any_of(models.begin(), models.end(),
                                   [modelId](const model& m) { return m.id == modelId; });
  if (!offered) return Error("выберите доступную модель");
  return setupFiles(client, key, modelId, base);
}

Status setupFiles(std::string_view client, std::string_view key, std::string_view modelId,
                  std::string_view base) {
  if (client == "continue") {
    if (auto s = configureContinue(key, modelId, base); !s.ok()) return s;
  }
  if (client == "gemini") {
    return Error("native Gemini API для текущей группы Velnor недоступен; используйте Gemini-модель в OpenCode");
  }
  return writeConfig(statePath(client), config{std::string(key), std::string(modelId)});
}

Status removeConnection(std::string_view client) {
  Status removed = removeFile(statePath(client));
  if (!removed.ok() && !removed.error().is(errNotExist)) {
    return Error("не удалось удалить настройки");
  }
  // The launcher's settings are rebuilt on every run, so a leftover one is harmless.
  (void)removeFile(joinPath({root(), std::string(client), "settings.json"}));
  return {};
}

}  // namespace velnor
