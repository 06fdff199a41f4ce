// The shell completions and the manual page as the build wrote them, run by the
// real shells and by man.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/run_binary.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::environWith;
using support::RunOptions;
using support::runProgram;
using support::RunResult;

// The directory holds `velnor` for bash, `_velnor` for zsh and the page `velnor.1`.
const std::string kDocs = VELNOR_DOCS_DIR;
const std::string kDefault = "<files>";  // printed by the stand-ins of the shells' file completion

// A final newline adds no empty last line, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Quotes a word for either shell. The word itself must hold no single quote, which would end the
// quoting early.
std::string quoted(const std::string& word) { return "'" + word + "'"; }

// The words bash's completion offers after `typed` (the words before the one
// being completed) with `current` as the start of that word.
std::vector<std::string> bashOffers(const std::vector<std::string>& typed, const std::string& current) {
  std::string words = "velnor";
  for (const std::string& w : typed) words += " " + quoted(w);
  words += " " + quoted(current);
  // Calls the completion function directly, with the variables bash would have set. For `setup`
  // typed and `co` begun, COMP_WORDS is (velnor setup co) and COMP_CWORD is 2, counted from zero.
  // The compopt function takes the place of the builtin, which works only during a real
  // completion, and prints the marker when file completion is asked for. Exit codes 3 and 4 tell a
  // script that failed to load from one that registered no completion.
  std::string script = "compopt() { [ \"$*\" = '-o default' ] && echo '" + kDefault +
                       "'; }\n"
                       "source '" +
                       kDocs +
                       "/velnor' || exit 3\n"
                       "complete -p velnor >/dev/null || exit 4\n"
                       "COMP_WORDS=(" +
                       words +
                       ")\n"
                       "COMP_CWORD=" +
                       std::to_string(typed.size() + 1) +
                       "\n"
                       "_velnor\n"
                       "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  RunResult r = runProgram("/bin/bash", {"--norc", "--noprofile", "-c", script});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> out = lines(r.out);
  // With an empty COMPREPLY printf still prints one newline, which would count as an offered empty
  // word. After the file marker the same newline follows, so only the marker remains.
  if (!out.empty() && out.back().empty()) out.pop_back();  // printf of an empty list
  return out;
}

// The same through zsh, with compadd and _default replaced by printers.
std::vector<std::string> zshOffers(const std::vector<std::string>& typed, const std::string& current) {
  std::string words = "velnor";
  for (const std::string& w : typed) words += " " + quoted(w);
  words += " " + quoted(current);
  // The real compadd drops words that do not fit what was typed, so its replacement must filter by
  // PREFIX itself. zsh arrays count from 1, hence the + 2: for `setup` typed and `co` begun,
  // CURRENT is 3. The variables and functions are set before the source line because loading the
  // file is what runs the completion.
  std::string script =
      "compadd() { [[ $1 == -- ]] && shift; local -a m=(${(M)@:#${PREFIX}*}); (( $#m )) && print -l -- $m; return 0; "
      "}\n"
      "_default() { print -- '" +
      kDefault +
      "'; }\n"
      "words=(" +
      words +
      ")\n"
      "CURRENT=" +
      std::to_string(typed.size() + 2) +
      "\n"
      "PREFIX=" +
      quoted(current) +
      "\n"
      "source '" +
      kDocs +
      "/_velnor'\n"
      "exit 0\n";
  RunResult r = runProgram("/usr/bin/zsh", {"-f", "-c", script});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The script ends with `exit 0` whatever the completion returned, so an error inside it shows
  // only here.
  EXPECT_EQ(r.err, "");
  return lines(r.out);
}

// The command words a user types: the table's words except those that only
// other programs use.
std::vector<std::string> tableWords() {
  std::vector<std::string> words;
  for (const Command& command : commandTable()) {
    // An empty manual text marks a word that is not documented for users; the manual page test
    // relies on the same mark.
    if (!command.manual.empty()) words.emplace_back(command.word);
  }
  return words;
}

// The offers are compared as a whole list, so their order counts as well as their content.
struct CompletionCase {
  std::vector<std::string> typed;
  std::string current;
  std::vector<std::string> offered;
};

// Shared by both shells, so they must offer the same words in the same order. The file marker is
// expected once `run` has its client, since what follows are that client's own arguments. An empty
// list means that nothing is offered, not even files, as after a complete `setup claude` or an
// unknown command.
std::vector<CompletionCase> completionCases() {
  const std::vector<std::string> clients = {"claude", "codex",   "aider", "continue", "opencode",
                                            "qwen",   "copilot", "pi",    "cline"};
  return {
      {{}, "", tableWords()},
      {{}, "d", {"desktop", "disconnect"}},
      {{}, "--", {"--help", "--version"}},
      {{}, "desktop-b", {}},
      {{"setup"}, "", clients},
      {{"setup"}, "co", {"codex", "continue", "copilot"}},
      {{"models"}, "", clients},
      {{"disconnect"}, "", clients},
      {{"run"}, "", clients},
      {{"run"}, "q", {"qwen"}},
      {{"run"}, "c", {"claude", "codex", "continue", "copilot", "cline"}},
      {{"run", "pi"}, "", {kDefault}},
      {{"run", "opencode"}, "", {kDefault}},
      {{"run", "codex"}, "", {kDefault}},
      {{"run", "claude", "--resume"}, "", {kDefault}},
      {{"desktop"}, "", {"prepare", "open"}},
      {{"desktop", "prepare"}, "", {"claude"}},
      {{"desktop", "open"}, "", {"claude", "codex"}},
      {{"desktop", "open", "codex"}, "", {}},
      {{"status"}, "", {}},
      {{"setup", "claude"}, "", {}},
      {{"unknown"}, "", {}},
  };
}

// Spells the words out because the completion cases take theirs from the table: a word lost from
// the table would otherwise vanish from both sides of the comparison unnoticed.
TEST(ShellCompletion, OffersEveryCommandWordButTheDesktopBridge) {
  std::vector<std::string> words = tableWords();
  EXPECT_EQ(words, (std::vector<std::string>{"setup", "models", "run", "desktop", "disconnect", "status", "help",
                                             "--help", "version", "--version"}));
}

TEST(ShellCompletion, BashOffersTheTableWords) {
  for (const CompletionCase& c : completionCases()) {
    std::string where = "velnor";
    for (const std::string& w : c.typed) where += " " + w;
    EXPECT_EQ(bashOffers(c.typed, c.current), c.offered) << where << " " << c.current;
  }
}

TEST(ShellCompletion, ZshOffersTheTableWords) {
  for (const CompletionCase& c : completionCases()) {
    std::string where = "velnor";
    for (const std::string& w : c.typed) where += " " + w;
    EXPECT_EQ(zshOffers(c.typed, c.current), c.offered) << where << " " << c.current;
  }
}

TEST(ManualPage, RendersWithManAndListsEveryCommand) {
  RunOptions options;
  // A fixed width keeps line breaks independent of the terminal, and cat as pager stops man from
  // waiting for a key.
  options.env = environWith({{"MANWIDTH", "100"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}, {"LC_ALL", "C.UTF-8"}});
  RunResult r = runProgram("/usr/bin/man", {"-l", kDocs + "/velnor.1"}, options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (std::string_view heading : {"NAME", "SYNOPSIS", "COMMANDS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"}) {
    // The newlines on both sides demand a heading alone on its line and without indentation, so
    // the same word inside a paragraph does not count.
    EXPECT_NE(r.out.find("\n" + std::string(heading) + "\n"), std::string::npos) << heading;
  }
  // Every usage line appears as written, and every other documented word as "velnor WORD".
  for (const Command& command : commandTable()) {
    if (command.manual.empty()) {
      // Searches the whole page for the bare word, so even a passing mention of an undocumented
      // command fails.
      EXPECT_EQ(r.out.find(std::string(command.word)), std::string::npos) << command.word;
      continue;
    }
    std::vector<std::string> usage = lines(std::string(command.usage));
    // Usage text may hold several lines, each checked by itself; a command without any is expected
    // as, for example, "velnor status" would be written.
    if (usage.empty()) usage.push_back("velnor " + std::string(command.word));
    // The seven spaces are the indentation man gives to body text. With the newline at the end, a
    // usage line that was wrapped or has text after it does not match.
    for (const std::string& line : usage) EXPECT_NE(r.out.find("       " + line + "\n"), std::string::npos) << line;
  }

  // groff itself finds nothing to warn about.
  RunResult strict = runProgram("/usr/bin/groff", {"-k", "-man", "-Tutf8", "-ww", "-z", kDocs + "/velnor.1"});
  // groff can warn and still exit with 0, so the empty error output is the real check; -ww turns
  // on all warnings and -z suppresses the formatted page.
  EXPECT_EQ(strict.exitCode, 0);
  EXPECT_EQ(strict.err, "");
}

}  // namespace
}  // namespace velnor
