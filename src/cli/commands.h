#pragma once
// The command words and their handlers, looked up in one table.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "desktop/desktop_action.h"
#include "store/clients.h"
#include "store/state_dir.h"

namespace velnor {

// One command word of the command line. The table of them is what `main`
// dispatches on, and what the usage text, the shell completions and the
// manual page are made from.
struct Command {
  std::string_view word;
  Status (*run)(const std::vector<std::string>& words);
  // The command's lines of the usage text, each ending in a line feed; empty
  // for the words the usage text leaves out (help, version and their options).
  // The client words in them are read from the client table.
  std::string usage;
  // What the command does, for the manual page; empty for a word that only
  // other programs use, which is neither completed nor documented.
  std::string_view manual;
};

// Every command word, in the order of the usage text and then of the manual.
std::span<const Command> commandTable();

// Runs the command named by words[0] (all argument words after the program name;
// empty means the wizard). Normal output goes to standard output; the error, if
// any, is returned for `must`.
Status runCommand(const std::vector<std::string>& words);

// The usage text printed by `help`: the usage lines of the command table.
std::string usageText();

// The line printed by `version`.
std::string versionLine();

// The status lines, one per client that status lists, read from the connection
// records; a model is shown as stored, through visibleText.
std::string statusLines(const StateDir& state);

// `velnor desktop ACTION CLIENT` with the words after "desktop".
struct DesktopCommand {
  DesktopAction action;
  const ClientInfo* client;  // the client table's entry, never null
};
Result<DesktopCommand> parseDesktopCommand(const std::vector<std::string>& words);

}  // namespace velnor
