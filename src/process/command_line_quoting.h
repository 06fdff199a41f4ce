#pragma once
// The command line of a Windows child, as text. Windows hands a program one
// line, which the program splits into its arguments itself; nearly every
// program splits it as the Microsoft C runtime does (CommandLineToArgvW), and
// the words are quoted here so that it gets back exactly the words given. A
// batch file is run by the command interpreter, cmd.exe, which reads the line
// by rules of its own first (quotes switch its special characters off and on,
// %NAME% is replaced anywhere): an argument that cannot pass both readings
// unchanged is refused, never altered. Pure text, so it is tested everywhere.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velnor {

// `word` as one argument of a command line: as it is when it needs no quotes,
// else in double quotes with its quotes and the backslashes before them (and
// before the closing quote) escaped.
std::string quoteArgument(std::string_view word);

// The command line that starts `program` (a path, quoted as argument zero is
// read: no escapes) with `args`.
std::string programCommandLine(std::string_view program, const std::vector<std::string>& args);

// Whether `path` names a batch file (.bat or .cmd, in any letter case), which
// only cmd.exe can run.
bool isBatchFile(std::string_view path);

// The command line for cmd.exe that runs the batch file `script` with `args`:
// "/d /e:on /v:off /s /c" (no AutoRun commands, no delayed expansion; /s keeps
// the rest as it is once its outer quotes go) and the script and each argument
// in double quotes, a quote inside one doubled (which keeps cmd.exe inside the
// quotes, and which the C runtime reads back as one quote). Refused, with the
// error "командному файлу нельзя безопасно передать аргумент …", when the
// script or an argument holds a percent sign, a line break or a zero byte, or
// when the line is longer than cmd.exe reads (8191 characters).
Result<std::string> batchCommandLine(std::string_view cmdExe, std::string_view script,
                                     const std::vector<std::string>& args);

}  // namespace velnor
