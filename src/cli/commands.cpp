#include "cli/commands.h"

#include <unistd.h>

#include <cstdio>
#include <span>

#include "base/settings.h"
#include "cli/clients.h"
#include "cli/must.h"
#include "cli/state.h"
#include "desktop/desktop_action.h"
#include "launcher/launch.h"
#include "service/connection.h"
#include "service/continue_profile.h"
#include "wizard/wizard.h"

namespace velnor {

namespace {

using Words = std::vector<std::string>;

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string word(const Words& words, std::size_t i) { return i < words.size() ? words[i] : ""; }

Status setupCommand(const Words& words) { return wizard(word(words, 1)); }

Status runClientCommand(const Words& words) {
  if (words.size() < 2) return Error("velnor run claude|codex|aider");
  return launch(words[1], Words(words.begin() + 2, words.end()));
}

Status helpCommand(const Words&) {
  print(usageText());
  return {};
}

Status versionCommand(const Words&) {
  print(versionLine());
  return {};
}

Status statusCommand(const Words&) {
  print(statusLines());
  return {};
}

Status desktopCommand(const Words& words) {
  // The credential helper prints the key: only ever into the application's pipe.
  if (words.size() >= 2 && words[1] == "credential") must(requireDesktopCredentialPipe(STDOUT_FILENO));
  StreamWriter out(stdout);
  return runDesktopAction(Words(words.begin() + 1, words.end()), {}, out);
}

Status disconnectCommand(const Words& words) {
  if (words.size() != 2 || !knownClient(words[1])) return Error("укажите клиент");
  const std::string& client = words[1];
  if (client == "continue") {
    if (Status s = restoreContinue(); !s.ok()) return s;
  }
  if (Status s = removeConnection(client); !s.ok()) return s;
  print("Подключение удалено. Ключ можно отозвать в кабинете Velnor.\n");
  return {};
}

Status bridgeCommand(const Words&) {
  StreamWriter out(stdout);
  return runDesktopBridge(stdin, out);
}

struct Command {
  std::string_view word;
  Status (*run)(const Words& words);
};

constexpr Command kCommands[] = {
    {"run", runClientCommand},       {"help", helpCommand},
    {"--help", helpCommand},         {"setup", setupCommand},
    {"models", setupCommand},        {"status", statusCommand},
    {"desktop", desktopCommand},     {"version", versionCommand},
    {"--version", versionCommand},   {"disconnect", disconnectCommand},
    {"desktop-bridge", bridgeCommand},
};

}  // namespace

std::string_view usageText() {
  return "velnor setup [claude|codex|aider|continue]\n"
         "velnor models CLIENT\n"
         "velnor run claude|codex|aider [аргументы]\n"
         "velnor desktop prepare claude\n"
         "velnor desktop open claude|codex\n"
         "velnor disconnect CLIENT\n"
         "velnor status\n";
}

std::string versionLine() { return "Velnor Connect " + std::string(programVersion()) + "\n"; }

std::string statusLines() {
  std::string out;
  for (const char* client : {"claude", "codex", "aider", "continue"}) {
    const std::string name = *displayName(client);
    Result<config> c = readConfig(client);
    if (c.ok()) {
      out += name + ": подключён, модель " + c->model + "\n";
    } else {
      out += name + ": не подключён\n";
    }
  }
  return out;
}

Status runCommand(const std::vector<std::string>& words) {
  if (words.empty()) return wizard("");
  for (const Command& command : kCommands) {
    if (command.word == words[0]) return command.run(words);
  }
  return Error("неизвестная команда; velnor help");
}

}  // namespace velnor
