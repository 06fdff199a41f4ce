#include "shell_completion.h"

#include <algorithm>

namespace velnor::tools {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool isPlainWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The words one usage token offers, or nothing for a free argument.
std::vector<std::string> alternatives(std::string_view token, std::span<const std::string_view> clients) {
  if (token.size() >= 2 && token.front() == '[' && token.back() == ']') token = token.substr(1, token.size() - 2);
  if (token == "CLIENT") return {clients.begin(), clients.end()};
  std::vector<std::string> words;
  for (std::string_view word : split(token, '|')) {
    if (!isPlainWord(word)) return {};
    words.emplace_back(word);
  }
  return words;
}

CompletionStep& stepFor(std::vector<CompletionStep>& steps, const std::string& typed) {
  auto it = std::find_if(steps.begin(), steps.end(), [&](const CompletionStep& s) { return s.typed == typed; });
  if (it != steps.end()) return *it;
  return steps.emplace_back(CompletionStep{typed, {}, false});
}

void offer(CompletionStep& step, const std::string& word) {
  if (std::find(step.words.begin(), step.words.end(), word) == step.words.end()) step.words.push_back(word);
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The case pattern of a step: its exact words, and for a free step also every
// longer line that starts with them.
std::string casePattern(const CompletionStep& step) {
  std::string pattern = "\"" + step.typed + "\"";
  if (step.free) pattern += "|\"" + step.typed + " \"*";
  return pattern;
}

}  // namespace

std::vector<CompletionStep> completionSteps(std::span<const CompletedCommand> commands,
                                            std::span<const std::string_view> clients) {
  std::vector<CompletionStep> steps;
  CompletionStep& first = stepFor(steps, "");
  for (const CompletedCommand& command : commands) offer(first, std::string(command.word));
  for (const CompletedCommand& command : commands) {
    for (std::string_view line : split(command.usage, '\n')) {
      if (line.empty()) continue;
      std::vector<std::string_view> tokens = split(line, ' ');
      // tokens[0] is "velnor", tokens[1] the command word.
      std::vector<std::string> typed = {std::string(command.word)};
      for (std::size_t i = 2; i < tokens.size(); ++i) {
        std::vector<std::string> words = alternatives(tokens[i], clients);
        std::vector<std::string> next;
        for (const std::string& t : typed) {
          CompletionStep& step = stepFor(steps, t);
          step.free = step.free || words.empty();
          for (const std::string& w : words) {
            offer(step, w);
            next.push_back(t + " " + w);
          }
        }
        if (words.empty()) break;
        typed = std::move(next);
      }
    }
  }
  return steps;
}

std::string bashCompletion(std::span<const CompletionStep> steps) {
  std::string out =
      "# bash completion for velnor; generated from the program's command table, do not edit.\n"
      "_velnor() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]}\n"
      "  local typed=\"${COMP_WORDS[*]:1:COMP_CWORD-1}\"\n"
      "  local words\n"
      "  case \"$typed\" in\n";
  for (const CompletionStep& step : steps) {
    out += "    " + casePattern(step) + ")";
    if (step.free) {
      out += " compopt -o default; COMPREPLY=(); return 0 ;;\n";
    } else {
      out += " words=\"" + joinWords(step.words) + "\" ;;\n";
    }
  }
  out +=
      "    *) words=\"\" ;;\n"
      "  esac\n"
      "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
      "}\n"
      "complete -F _velnor velnor\n";
  return out;
}

std::string zshCompletion(std::span<const CompletionStep> steps) {
  std::string out =
      "#compdef velnor\n"
      "# zsh completion for velnor; generated from the program's command table, do not edit.\n"
      "_velnor() {\n"
      "  local typed=\"${(j: :)words[2,CURRENT-1]}\"\n"
      "  local -a candidates\n"
      "  case $typed in\n";
  for (const CompletionStep& step : steps) {
    out += "    " + casePattern(step) + ")";
    if (step.free) {
      out += " _default; return ;;\n";
    } else {
      out += " candidates=(" + joinWords(step.words) + ") ;;\n";
    }
  }
  out +=
      "    *) return 1 ;;\n"
      "  esac\n"
      "  (( ${#candidates} )) || return 1\n"
      "  compadd -- \"${candidates[@]}\"\n"
      "}\n"
      "_velnor \"$@\"\n";
  return out;
}

}  // namespace velnor::tools
