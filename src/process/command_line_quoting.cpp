#include "process/command_line_quoting.h"

#include <algorithm>

#include "base/ascii.h"

namespace velnor {

namespace {

// The longest line cmd.exe takes; a longer one it refuses or cuts.
constexpr std::size_t kLongestBatchLine = 8191;

bool needsQuotes(std::string_view word) {
  return word.empty() || word.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

// How a quote inside a quoted word is written.
enum class InnerQuote {
  escaped,  // \" (the backslashes before it doubled, and one more): for the C runtime
  doubled,  // "" (the backslashes before it doubled): for cmd.exe, then the C runtime
};

// Appends `word` in double quotes, escaped for the C runtime's reading:
// backslashes are literal unless they come before a quote, where each pair
// reads as one backslash; before the closing quote they double too.
void appendQuoted(std::string& line, std::string_view word, InnerQuote inner = InnerQuote::escaped) {
  line += '"';
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(2 * backslashes, '\\');
      line += inner == InnerQuote::escaped ? "\\\"" : "\"\"";
    } else {
      line.append(backslashes, '\\');
      line += c;
    }
    backslashes = 0;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// %NAME% would be replaced inside quotes too; a line break ends the command.
bool safeForBatch(std::string_view word) {
  return word.find_first_of(std::string_view("%\r\n\0", 4)) == std::string_view::npos;
}

}  // namespace

std::string quoteArgument(std::string_view word) {
  if (!needsQuotes(word)) return std::string(word);
  std::string line;
  appendQuoted(line, word);
  return line;
}

std::string programCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = "\"";
  line.append(program);
  line += '"';
  for (const std::string& arg : args) {
    line += ' ';
    line += quoteArgument(arg);
  }
  return line;
}

bool isBatchFile(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string ending = asciiLowered(path.substr(path.size() - 4));
  return ending == ".bat" || ending == ".cmd";
}

Result<std::string> batchCommandLine(std::string_view cmdExe, std::string_view script,
                                     const std::vector<std::string>& args) {
  const bool safe = safeForBatch(script) &&
                    std::all_of(args.begin(), args.end(), [](const std::string& arg) { return safeForBatch(arg); });
  if (!safe)
    return Error("командному файлу нельзя безопасно передать аргумент со знаком процента или переводом строки");
  std::string command;
  // Every word in quotes, a quote inside doubled: each of the pair switches
  // cmd.exe's quotes, so it stays inside them and takes & | < > ^ ( ) as text;
  // the C runtime reads the pair inside quotes as one quote.
  appendQuoted(command, script, InnerQuote::doubled);
  for (const std::string& arg : args) {
    command += ' ';
    appendQuoted(command, arg, InnerQuote::doubled);
  }
  std::string line = "\"";
  line.append(cmdExe);
  line += "\" /d /e:on /v:off /s /c \"";
  line += command;
  line += '"';
  if (line.size() > kLongestBatchLine) return Error("командному файлу нельзя передать такую длинную строку аргументов");
  return line;
}

}  // namespace velnor
