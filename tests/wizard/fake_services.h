#pragma once
// Service calls for wizard tests: they record what they were asked and answer
// what the test set up, so no network and no file is involved.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wizard/wizard_handler.h"

namespace velnor::testing {

struct FakeServices {
  std::mutex mutex;
  std::vector<std::string> calls;  // e.g. "connectionModels codex sk-x"

  std::optional<std::string> modelsError;
  connection found{"https://base.test", "stored-key", {{"m-1", "Model One"}, {"m<2>", ""}}};
  std::optional<std::string> saveError;
  std::optional<std::string> removeError;
  std::optional<std::string> restoreError;
  std::optional<std::string> desktopError;
  std::string desktopOutput;

  void record(std::string call) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back(std::move(call));
  }

  std::vector<std::string> recorded() {
    std::lock_guard<std::mutex> hold(mutex);
    return calls;
  }

  wizardServices services() {
    wizardServices s;
    s.connectionModels = [this](std::string_view client, std::string_view key) -> Result<connection> {
      record("connectionModels " + std::string(client) + " " + std::string(key));
      if (modelsError) return Error(*modelsError);
      connection c = found;
      if (!key.empty()) c.key = std::string(key);
      return c;
    };
    s.saveConnection = [this](std::string_view client, std::string_view base, std::string_view key,
                              std::string_view modelId, const std::vector<model>& models) -> Status {
      record("saveConnection " + std::string(client) + " " + std::string(base) + " " + std::string(key) + " " +
             std::string(modelId) + " " + std::to_string(models.size()));
      if (saveError) return Error(*saveError);
      return {};
    };
    s.removeConnection = [this](std::string_view client) -> Status {
      record("removeConnection " + std::string(client));
      if (removeError) return Error(*removeError);
      return {};
    };
    s.restoreContinue = [this]() -> Status {
      record("restoreContinue");
      if (restoreError) return Error(*restoreError);
      return {};
    };
    s.runDesktopAction = [this](const std::vector<std::string>& words, const std::vector<model>& models,
                                Writer& out) -> Status {
      std::string call = "runDesktopAction";
      for (const auto& w : words) call += " " + w;
      record(call + " " + std::to_string(models.size()));
      if (desktopError) return Error(*desktopError);
      return out.write(desktopOutput);
    };
    return s;
  }
};

}  // namespace velnor::testing
