/*
 * Maps the words of a command line to handlers and returns their outcome as a Status. runCommand
 * looks the first word up in a table built on first use, and the same table supplies the usage
 * text. A handler receives the whole word list, command word included, so its arguments start at
 * index 1. Handlers leave the actual work to the wizard, launcher, desktop and store code, and
 * hand a failure back to the caller instead of printing it.
 */
#include "cli/commands.h"

#include <unistd.h>

#include <optional>
#include <span>

#include "base/settings.h"
#include "base/visible_text.h"
#include "base/writer.h"
#include "desktop/desktop_action.h"
#include "desktop/desktop_bridge.h"
#include "desktop/desktop_credential.h"
#include "launcher/launch.h"
#include "launcher/launch_plan.h"
#include "process/child_process.h"
#include "service/connection.h"
#include "store/clients.h"
#include "store/connection_record.h"
#include "store/state_dir.h"
#include "wizard/wizard.h"

namespace velnor {

namespace {

using Words = std::vector<std::string>;

// Every command's normal output goes through the one checked writer, so output
// that cannot be written is an error, never a success.
Status print(std::string_view text) { return DescriptorWriter(STDOUT_FILENO).write(text); }

// A missing word reads as empty, so a handler can ask for an optional argument without checking
// the count first.
std::string word(const Words& words, std::size_t i) { return i < words.size() ? words[i] : ""; }

// Serves both setup and models, and also a call with no words at all, where the client handed to
// the wizard is empty.
Status setupCommand(const Words& words) {
  DescriptorWriter out(STDOUT_FILENO);
  return wizard(word(words, 1), out);
}

// "a|b|c": the alternatives of a usage line.
std::string alternatives(const std::vector<std::string_view>& words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += '|';
    out += w;
  }
  return out;
}

// "velnor run claude|codex|…": the usage line without its free arguments.
std::string runUsage() { return "velnor run " + alternatives(launchableClients()); }

Status runClientCommand(const Words& words) {
  // This check also keeps words.begin() + 2 below within the list; with exactly two words the
  // client simply gets no arguments.
  if (words.size() < 2) return Error(runUsage());
  Status ended = launch(launchableClient(words[1]), Words(words.begin() + 2, words.end()));
  // A client ended by a signal ends the program by the same signal, without a
  // line of its own: the shell then sees the job end as the client did (a
  // Ctrl+C that ended the client ends the job quietly).
  if (!ended) {
    // Failures not caused by a signal, such as a client that could not be started, skip this and
    // are returned as ordinary errors.
    if (const std::optional<int> signal = signalThatEndedChild(ended.error())) endBySignal(*signal);
  }
  return ended;
}

Status helpCommand(const Words&) { return print(usageText()); }

Status versionCommand(const Words&) { return print(versionLine()); }

Status statusCommand(const Words&) {
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) return state.error();
  return print(statusLines(*state));
}

Status desktopCommand(const Words& words) {
  // The credential helper prints the key: only ever into the application's pipe.
  if (words.size() >= 2 && words[1] == "credential") {
    // Checked ahead of parsing and of any work, so a refused output ends the command before a key
    // could be printed.
    if (Status s = requireDesktopCredentialPipe(STDOUT_FILENO); !s) return s;
  }
  // Drops the word desktop itself. With nothing after it the list is empty, and the parser answers
  // with its usage line.
  Result<DesktopCommand> command = parseDesktopCommand(Words(words.begin() + 1, words.end()));
  if (!command) return command.error();
  DescriptorWriter out(STDOUT_FILENO);
  // The client pointer is followed without a test: a successful parse took it from a successful
  // desktopClient lookup.
  return runDesktopAction(command->action, *command->client, {}, out);
}

Status disconnectCommand(const Words& words) {
  // A missing client, an unknown one and extra words after it all end in the same error, before
  // the state folder is touched.
  const ClientInfo* client = words.size() == 2 ? findClient(words[1]) : nullptr;
  if (client == nullptr) return Error("укажите клиент");
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) return state.error();
  // The message follows the removal, so if printing fails the command reports an error although
  // the connection is already gone.
  if (Status s = removeConnection(*state, *client); !s.ok()) return s;
  return print("Подключение удалено. Ключ можно отозвать в кабинете Velnor.\n");
}

Status bridgeCommand(const Words&) {
  DescriptorWriter out(STDOUT_FILENO);
  return runDesktopBridge(stdin, out);
}

const std::vector<Command>& commands() {
  // The order here is the order of the usage text. An entry with an empty usage string still runs
  // but adds nothing there, as with help, version and desktop-bridge. Usage lines with client
  // names are computed from the client lists, so those lists decide which names are shown.
  static const std::vector<Command> table = {
      {"setup", setupCommand, "velnor setup [" + alternatives(listedClients()) + "]\n",
       "Opens the setup page in the browser, with that client preselected: check a key, pick a model, "
       "save; disconnect; on macOS prepare or open the desktop applications. The page is served on "
       "127.0.0.1 until Ctrl+C. With no words at all, velnor does the same."},
      {"models", setupCommand, "velnor models CLIENT\n",
       "The same page, to pick another model for a client; the client word may be left out."},
      {"run", runClientCommand, runUsage() + " [аргументы]\n",
       "Starts the client pointed at the service with the saved key and model, and waits for it; "
       "your arguments follow the program's own."},
      {"desktop", desktopCommand, "velnor desktop prepare claude\nvelnor desktop open claude|codex\n",
       "(macOS) prepare writes the Claude Desktop profile to import and prints its path; open opens "
       "the desktop application on its own Velnor profile, importing your local history first."},
      {"disconnect", disconnectCommand, "velnor disconnect CLIENT\n",
       "Removes the client's saved connection (for Continue, first puts your own profile back). "
       "The key itself stays valid until you revoke it in your Velnor account."},
      {"status", statusCommand, "velnor status\n",
       "Shows which clients are connected, and with which model. Never contacts the service."},
      {"help", helpCommand, "", "Prints the usage text."},
      {"--help", helpCommand, "", "The same as help."},
      {"version", versionCommand, "", "Prints the program's name and version."},
      {"--version", versionCommand, "", "The same as version."},
      {"desktop-bridge", bridgeCommand, "", ""},
  };
  return table;
}

}  // namespace

// The span refers to the static table, so it remains valid after the call.
std::span<const Command> commandTable() { return commands(); }

std::string usageText() {
  std::string text;
  // No separator is added, so each usage string has to bring its own line end; the one for desktop
  // holds two lines.
  for (const Command& command : commands()) text += command.usage;
  return text;
}

std::string versionLine() { return "Velnor Connect " + std::string(programVersion()) + "\n"; }

// Takes the words after desktop, exactly two of them: {"open", "codex"} gives the open action with
// the codex client, provided desktopClient accepts that pair.
Result<DesktopCommand> parseDesktopCommand(const std::vector<std::string>& words) {
  if (words.size() != 2) return Error("velnor desktop prepare claude | velnor desktop open claude|codex");
  // Words other than prepare, credential and unknown ones included, are judged as open. With an
  // unknown action and a refused client, the error is therefore the one about the client.
  const std::string& word = words[0];
  // The client is judged before the action word, and looked up this once.
  const DesktopAction asked = word == "prepare" ? DesktopAction::prepare : DesktopAction::open;
  Result<const ClientInfo*> found = desktopClient(asked, words[1]);
  if (!found) return found.error();
  const ClientInfo* client = *found;
  if (word == "prepare") return DesktopCommand{DesktopAction::prepare, client};
  if (word == "open") return DesktopCommand{DesktopAction::open, client};
  // Accepted here but left out of both error texts, which name only prepare and open.
  if (word == "credential") return DesktopCommand{DesktopAction::credential, client};
  return Error("укажите действие: prepare или open");
}

std::string statusLines(const StateDir& state) {
  std::string out;
  for (const ClientInfo& client : clientTable()) {
    if (!client.listedInStatus) continue;
    const std::string name(client.displayName);
    Result<ConnectionRecord> record = readConnectionRecord(state, client.id);
    // A record that cannot be read for whatever reason counts as not connected, so one bad record
    // does not stop the listing of the other clients.
    if (record.ok()) {
      // The record may have been edited by hand: nothing in it reaches the
      // terminal as a control sequence.
      out += name + ": подключён, модель " + visibleText(record->model) + "\n";
    } else {
      out += name + ": не подключён\n";
    }
  }
  return out;
}

Status runCommand(const std::vector<std::string>& words) {
  if (words.empty()) return setupCommand(words);
  for (const Command& command : commands()) {
    // The comparison is exact, so case matters and abbreviations are not accepted. The handler's
    // Status is returned unchanged.
    if (command.word == words[0]) return command.run(words);
  }
  return Error("неизвестная команда; velnor help");
}

}  // namespace velnor
