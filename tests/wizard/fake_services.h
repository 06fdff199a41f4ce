/*
 * Backs a WizardServices with one object that a test can script and inspect. The callables from
 * services() capture that object, so it must outlive them. Each callable logs its call first and
 * then returns the error set for it or its success value, so failed calls are in the log too. The
 * mutex guards only the log; set the answer fields before another thread can make calls.
 */
#pragma once
// Service calls for wizard tests: they record what they were asked and answer
// what the test set up, so no network and no file is involved.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/connection.h"
#include "wizard/wizard_handler.h"

namespace velnor::support {

struct FakeServices {
  std::mutex mutex;
  std::vector<std::string> calls;  // e.g. "connectionModels codex sk-x"

  // An optional left empty lets its call succeed.
  std::optional<std::string> modelsError;
  // The second model has markup characters in its id and an empty name.
  ClientCatalogue found{"https://base.test", "stored-key", {{"m-1", "Model One"}, {"m<2>", ""}}};
  std::optional<std::string> saveError;
  std::optional<std::string> removeError;
  std::optional<std::string> restoreError;  // the Continue profile could not be put back
  std::optional<std::string> desktopError;
  std::string desktopOutput;

  void record(std::string call) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back(std::move(call));
  }

  std::vector<std::string> recorded() {
    // Returns a copy, so the caller can compare it after the lock is gone.
    std::lock_guard<std::mutex> hold(mutex);
    return calls;
  }

  WizardServices services() {
    WizardServices s;
    s.connectionModels = [this](const ClientInfo& client, std::string_view key) -> Result<ClientCatalogue> {
      record("connectionModels " + std::string(client.id) + " " + std::string(key));
      if (modelsError) return Error(*modelsError);
      // Works on a copy, so a key passed in one call does not stick for the next. With the key
      // "vn-x" the copy carries "vn-x"; with an empty key it keeps the one in `found`.
      ClientCatalogue c = found;
      if (!key.empty()) c.key = std::string(key);
      return c;
    };
    s.saveConnection = [this](const ClientInfo& client, std::string_view base, std::string_view key,
                              std::string_view modelId, const std::vector<Model>& models) -> Status {
      record("saveConnection " + std::string(client.id) + " " + std::string(base) + " " + std::string(key) + " " +
             std::string(modelId) + " " + std::to_string(models.size()));
      if (saveError) return Error(*saveError);
      return {};
    };
    s.removeConnection = [this](const ClientInfo& client) -> Status {
      record("removeConnection " + std::string(client.id));
      // When both errors are set this one wins, and it alone carries the errContinueKept code.
      if (restoreError) return Error(errContinueKept, *restoreError);
      if (removeError) return Error(*removeError);
      return {};
    };
    s.runDesktopAction = [this](DesktopAction action, const ClientInfo& client, const std::vector<Model>& models,
                                Writer& out) -> Status {
      // Indexed by the enumerator's value, so the words must stay in the order of DesktopAction.
      static constexpr const char* kWords[] = {"prepare", "open", "credential"};
      std::string call =
          std::string("runDesktopAction ") + kWords[static_cast<int>(action)] + " " + std::string(client.id);
      record(call + " " + std::to_string(models.size()));
      if (desktopError) return Error(*desktopError);
      return out.write(desktopOutput);
    };
    return s;
  }
};

}  // namespace velnor::support
