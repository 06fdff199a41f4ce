#include "launcher/launch.h"

#include "base/fs.h"
#include "base/settings.h"
#include "launcher/launch_files.h"
#include "launcher/launch_plan.h"
#include "process/child_process.h"
#include "process/environment.h"
#include "process/executable_lookup.h"
#include "service/catalogue.h"
#include "store/clients.h"
#include "store/connection_record.h"
#include "store/model_id.h"
#include "store/state_dir.h"

namespace velnor {

Status launch(const ClientInfo* client, const std::vector<std::string>& args) {
  // Every run, a refused one included, waits for the base address probe first.
  const std::string base = resolveBase(baseCandidates());

  if (client == nullptr || client->launch == LaunchStyle::none) return Error(launchRefusal());
  const ClientInfo& info = *client;
  const std::string id(info.id);

  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) return state.error();

  LaunchRequest request;
  request.style = info.launch;
  request.base = base;
  request.userArgs = args;

  // Any failure to read the record means the client was never set up (or the
  // record is damaged); either way setup is the remedy, so the cause is not shown.
  Result<ConnectionRecord> saved = readConnectionRecord(*state, id);
  if (!saved) return Error("сначала выполните velnor setup " + id);
  request.connection = std::move(saved).value();

  // A record edited by hand may hold a model the client would read as syntax
  // (an option, a template); it is refused like one the client cannot use. An
  // empty model is left to the client table's filter, and refused for a client
  // that would choose a model (and a provider) of its own without one.
  const std::string& model = request.connection.model;
  const bool usable = model.empty() ? !info.modelRequired : modelIdValid(model);
  if (!usable || clientModels(info, {Model{model, ""}}).empty()) {
    return Error("сохранённая модель несовместима с клиентом; выполните velnor setup " + id);
  }

  const std::optional<std::string> executable = findExecutable(info.executable, searchPath());
  if (!executable) {
    return Error(std::string(launchedName(info)) + " не установлен; установите сам клиент, затем повторите запуск");
  }

  request.environment = currentEnvironment();
  request.home = state->home();

  if (info.launch == LaunchStyle::claudeCode) {
    // Whatever the user put there (a directory, a file, a link to either) is
    // handed over; the program never creates it.
    const std::string pluginDir = state->claudePluginDir();
    if (pathExists(pluginDir)) request.pluginDir = pluginDir;
  }

  const LaunchPlan plan = planLaunch(request);
  // The client's files are rewritten whole from the current record on every run;
  // when one cannot be written the client is not started.
  if (Status written = writeLaunchFiles(plan); !written) return written;
  // The client is the real work of the user's job: the terminal's interrupt is
  // left to it, and a request to end the program is passed on to it.
  return runInForeground(*executable, plan.arguments, plan.environment);
}

}  // namespace velnor
