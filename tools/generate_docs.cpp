// velnor-docs: writes the shell completions and the manual page from the
// command table at build time, so they cannot drift from the program.
//
//   velnor-docs bash|zsh|man OUTPUT
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "cli/commands.h"
#include "manual_page.h"
#include "shell_completion.h"
#include "store/clients.h"

namespace {

using namespace velnor;
using namespace velnor::tools;

// The words a user types: a command without a manual entry is for other
// programs only.
std::vector<const Command*> userCommands() {
  std::vector<const Command*> out;
  for (const Command& command : commandTable()) {
    if (!command.manual.empty()) out.push_back(&command);
  }
  return out;
}

std::string completionSteps(std::string_view shell) {
  std::vector<CompletedCommand> commands;
  for (const Command* c : userCommands()) commands.push_back({c->word, c->usage});
  // CLIENT in the usage text stands for the clients that status lists.
  std::vector<std::string_view> clients;
  for (const ClientInfo& client : clientTable()) {
    if (client.listedInStatus) clients.push_back(client.id);
  }
  std::vector<CompletionStep> steps = tools::completionSteps(commands, clients);
  return shell == "bash" ? bashCompletion(steps) : zshCompletion(steps);
}

std::string manual() {
  std::vector<DocumentedCommand> commands;
  for (const Command* c : userCommands()) commands.push_back({c->word, c->usage, c->manual});
  return manualPage(commands, "Velnor Connect " + std::string(programVersion()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view kind = argc == 3 ? argv[1] : "";
  std::string text;
  if (kind == "bash" || kind == "zsh") {
    text = completionSteps(kind);
  } else if (kind == "man") {
    text = manual();
  } else {
    std::fprintf(stderr, "usage: velnor-docs bash|zsh|man OUTPUT\n");
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "velnor-docs: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
