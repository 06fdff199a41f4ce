#pragma once
// Shell completion for velnor, derived from the usage lines of the command
// table so that it offers exactly the words the program takes.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::tools {

// What follows the words typed so far (after "velnor", joined by single spaces;
// empty at the first word): a closed list of words, or any words at all
// (`free`, e.g. a client's own arguments), which the shell completes as file
// names. Where no step matches the typed words, nothing more is offered.
struct CompletionStep {
  std::string typed;
  std::vector<std::string> words;
  bool free = false;
};

// One command word as the completions see it.
struct CompletedCommand {
  std::string_view word;
  std::string_view usage;  // its usage lines, each "velnor WORD ..." and a line feed; may be empty
};

// The steps of the whole command line. The first word offers every command;
// the words of each usage line follow it: "a|b" offers a and b, "[a|b]" the
// same (optional), "CLIENT" offers `clients`, a single lower-case word offers
// itself, and anything else (a bracketed free argument) ends in a free step.
std::vector<CompletionStep> completionSteps(std::span<const CompletedCommand> commands,
                                            std::span<const std::string_view> clients);

// The completion scripts: a bash file for bash-completion's completions
// directory, and a zsh function file `_velnor` for a directory on fpath.
std::string bashCompletion(std::span<const CompletionStep> steps);
std::string zshCompletion(std::span<const CompletionStep> steps);

}  // namespace velnor::tools
