#include "launcher/launch.h"

#include <cstdlib>

#include "base/fs.h"
#include "base/path.h"
#include "base/settings.h"
#include "cli/clients.h"
#include "cli/private_file.h"
#include "cli/state.h"
#include "launcher/executable_lookup.h"
#include "launcher/launch_plan.h"
#include "launcher/process_posix.h"
#include "service/catalogue.h"

namespace velnor {

namespace {

std::string searchPath() {
  const char* value = std::getenv("PATH");
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

Status launch(std::string_view client, const std::vector<std::string>& args) {
  // Every run, a refused one included, waits for the base address probe first.
  const std::string base = resolveBase(baseCandidates());

  if (!launchableClient(client)) return Error("запуск поддерживается для claude, codex и aider");

  launchRequest request;
  request.client = std::string(client);
  request.base = base;
  request.userArgs = args;

  // Any failure to read the record means the client was never set up (or the
  // record is damaged); either way setup is the remedy, so the cause is not shown.
  Result<config> saved = readConfig(client);
  if (!saved) return Error("сначала выполните velnor setup " + request.client);
  request.connection = std::move(saved).value();

  if (clientModels(client, {model{request.connection.model, ""}}).empty()) {
    return Error("сохранённая модель несовместима с клиентом; выполните velnor setup " +
                 request.client);
  }

  const std::optional<std::string> executable = findExecutable(client, searchPath());
  if (!executable) {
    return Error(displayName(client).value_or(request.client) +
                 " не установлен; установите сам клиент, затем повторите запуск");
  }

  request.environment = currentEnvironment();

  if (client == "claude") {
    request.settingsPath = joinPath({root(), "claude", "settings.json"});
    if (Status written = writeJSON(request.settingsPath,
                                   claudeSettings(request.connection, request.base));
        !written) {
      return written;
    }
    // Whatever the user put there (a directory, a file, a link to either) is
    // handed over; the program never creates it.
    const std::string pluginDir = joinPath({root(), "plugins", "claude"});
    if (pathExists(pluginDir)) request.pluginDir = pluginDir;
  }

  const launchPlan plan = planLaunch(request);
  return runAndWait(*executable, plan.arguments, plan.environment);
}

}  // namespace velnor
