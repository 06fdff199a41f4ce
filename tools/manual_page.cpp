#include "manual_page.h"

#include <vector>

namespace velnor::tools {

namespace {

// Text safe inside a man(7) line: backslashes and hyphens escaped, and no line
// that starts with a control character.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// "velnor run claude|codex|aider [аргументы]": the program and the command word
// in bold, the rest as written.
std::string synopsisLine(std::string_view usage) {
  std::size_t program = usage.find(' ');
  std::size_t word = usage.find(' ', program + 1);
  std::string out = "\\fB" + roff(usage.substr(0, word)) + "\\fR";
  if (word != std::string_view::npos) out += roff(usage.substr(word));
  return out;
}

std::vector<std::string> usageOf(const DocumentedCommand& command) {
  std::vector<std::string> out;
  for (std::string_view line : lines(command.usage)) out.push_back(synopsisLine(line));
  if (out.empty()) out.push_back("\\fBvelnor " + roff(command.word) + "\\fR");
  return out;
}

constexpr std::string_view kFixedSections = R"(.SH EXIT STATUS
0 when the command completed, 1 for every error.
An error is one line on standard error that begins with
.BR Velnor: .
A client that ends with a status other than 0, or by a signal, makes
.B velnor run
end with 1.
.SH ENVIRONMENT
.TP
.B HOME
The home directory; the state directory is
.IR ~/.velnor .
.TP
.B PATH
Where
.B velnor run
finds the clients it starts (claude, codex, aider, cn for Continue, opencode,
qwen), and where the browser opener is found.
.TP
.BR CLAUDE_CONFIG_DIR ", " CODEX_HOME
(macOS) where the official desktop profiles are read for the history import.
.TP
.BR https_proxy ", " no_proxy
honoured for the requests to the service, as by any HTTPS tool.
.PP
The service's addresses and its key prefix are fixed when the program is built;
no variable changes them.
.SH FILES
.TP
.I ~/.velnor/<client>/connection.json
The client's key and model (mode 0600; directories 0700).
.TP
.I ~/.velnor/claude/settings.json
Claude Code settings written by
.BR "velnor run claude" .
.TP
.I ~/.velnor/plugins/claude
Optional: handed to Claude Code as a plug\-in directory when it exists.
.TP
.I ~/.velnor/qwen/settings.json
Qwen Code settings written by
.BR "velnor run qwen" ;
for the run they take the place of an administrator's
.IR /etc/qwen\-code/settings.json .
.TP
.IR ~/.velnor/continue/cn\-config.yaml ", " cn\-home/
The Continue CLI's configuration written by
.B velnor run continue
(the key stays in the environment), and the CLI's own private folder for that run.
.TP
.IR ~/.velnor/continue/original.yaml ", " generated.yaml
Your own Continue profile kept aside, and a copy of the managed one.
.TP
.I ~/.continue/config.yaml
Continue's profile, replaced by a managed one while Continue is connected.
.TP
.IR ~/.velnor/desktop/connection.json ", " ~/.velnor/<client>/desktop/
(macOS) the desktop key record and the isolated desktop profiles.
.PP
Every file is written whole through a temporary file and a rename; a symbolic
link in place of a file is refused.
.SH EXAMPLES
.EX
$ velnor setup codex
$ velnor status
$ velnor run codex exec "explain this repository"
$ velnor run claude \-\-resume
$ velnor disconnect codex
.EE
.SH NOTES
The setup page is served on 127.0.0.1 only, answers only under the exact address
it printed and only to requests that carry the random token from that address's
fragment. On another machine, reach it through an SSH port forward of the printed
port, for example
.BR "ssh \-N \-L 53211:127.0.0.1:53211 remote" .
The program never prints a key.
)";

}  // namespace

std::string manualPage(std::span<const DocumentedCommand> commands, std::string_view version) {
  std::string out = ".\\\" -*- coding: UTF-8 -*-\n";
  out += ".\\\" Generated from the program's command table; do not edit.\n";
  out += ".TH VELNOR 1 \"\" \"" + roff(version) + "\" \"User Commands\"\n";
  out += ".SH NAME\nvelnor \\- connect AI coding tools to the Velnor model\\-routing service\n";
  out += ".SH SYNOPSIS\n.nf\n";
  for (const DocumentedCommand& command : commands) {
    for (const std::string& line : usageOf(command)) out += line + "\n";
  }
  out += ".fi\n";
  out +=
      ".SH DESCRIPTION\n"
      ".B velnor\n"
      "connects Claude Code, Codex, Aider, Continue, OpenCode and Qwen Code (and on macOS\n"
      "the Claude Desktop and Codex Desktop applications) to Velnor. It checks a key against the service's\n"
      "model catalogue, lets you pick a model in a one\\-time local web page, keeps key\n"
      "and model per client in private files under\n"
      ".IR ~/.velnor ,\n"
      "and starts the terminal clients pointed at the service. Its messages are in Russian.\n"
      ".SH COMMANDS\n";
  for (const DocumentedCommand& command : commands) {
    out += ".TP\n";
    std::vector<std::string> usage = usageOf(command);
    out += usage.front() + "\n";
    for (std::size_t i = 1; i < usage.size(); ++i) out += ".TQ\n" + usage[i] + "\n";
    out += roff(command.manual) + "\n";
  }
  out += kFixedSections;
  return out;
}

}  // namespace velnor::tools
