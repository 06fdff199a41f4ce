#pragma once
// The manual page velnor(1), in man(7) markup, built around the command table's
// usage lines and descriptions.

#include <span>
#include <string>
#include <string_view>

namespace velnor::tools {

// One command word as the manual shows it.
struct DocumentedCommand {
  std::string_view word;
  std::string_view usage;   // its usage lines, each "velnor WORD ..." and a line feed; may be empty
  std::string_view manual;  // what it does, in one paragraph of plain text
};

// The whole page: name, synopsis (every usage line, then "velnor WORD" for the
// commands without one), commands, exit status, environment, files, examples.
std::string manualPage(std::span<const DocumentedCommand> commands, std::string_view version);

}  // namespace velnor::tools
