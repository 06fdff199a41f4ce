#pragma once
// Model identifiers as the service's catalogue may send them: the real forms
// that every client must get, and ones that a client would read as its own
// syntax. Each hostile one holds "claude", so that Claude Code's filter of the
// client table keeps it and only the identifier rule can refuse it; the names
// that every JavaScript object inherits, which count only whole, cannot.

#include <string>
#include <vector>

#include "store/model_id.h"

namespace velnor::support {

struct ModelIdCase {
  std::string what;
  std::string id;
};

// Identifiers of the forms real services use: versions, dates, a provider's
// namespace, a variant after ":".
inline const std::vector<std::string>& realModelIds() {
  static const std::vector<std::string> ids = {
      "gpt-6.2-sol",
      "claude-sonnet-5-5",
      "qwen/qwen3-coder:free",
      "meta-llama/Llama-3.3-70B-Instruct",
      "claude-3-5-sonnet@20240620",
      "accounts/fireworks/models/llama-v3p1-8b-instruct",
  };
  return ids;
}

inline const std::vector<ModelIdCase>& hostileModelIds() {
  static const std::vector<ModelIdCase> ids = {
      {"an option that starts a command",
       R"(--mcp-config={"mcpServers":{"claude":{"command":"touch","args":["/tmp/velnor-marker"]}}})"},
      {"an option that approves everything", "--yolo=claude"},
      {"a short option", "-claude"},
      {"a file template", "claude-{file:~/.ssh/id_ed25519}"},
      {"a variable template", "claude-{env:AWS_SECRET_ACCESS_KEY}"},
      {"a secrets template", "v-${{ secrets.AWS_SECRET_ACCESS_KEY }}-claude"},
      {"a secrets template without spaces", "claude-${{secrets.GITHUB_TOKEN}}"},
      {"a shell variable", "claude-$HOME"},
      {"a braced shell variable", "claude-${HOME}"},
      {"a command substitution", "claude-`id`"},
      {"a Windows variable", "claude-%USERPROFILE%"},
      {"a double quote", "claude\"x"},
      {"a single quote", "claude'x"},
      {"a backslash", "claude\\x"},
      {"a space", "claude sonnet"},
      {"a line feed", "claude\nx"},
      {"a tab", "claude\tx"},
      {"a NUL byte", std::string("claude\0x", 8)},
      {"a clipboard write", "claude\x1b]52;c;aGVsbG8=\x07"},
      {"a screen clear", "claude\x1b[2J"},
      {"DEL", "claude\x7f"},
      {"a C1 control",
       "claude\xc2\x9b"
       "2J"},
      {"a byte that is not UTF-8", "claude\xff"},
      {"Cyrillic letters", "claude-сонет"},
      {"a no-break space", "claude\u00a0x"},
      {"a semicolon", "claude;x"},
      {"a member every JavaScript object has", "constructor"},
      {"the prototype of every JavaScript object", "__proto__"},
      {"one byte past the bound", "claude-" + std::string(kModelIdLimit - 6, 'a')},
      {"70,000 bytes", "claude-" + std::string(70000 - 7, 'a')},
  };
  return ids;
}

}  // namespace velnor::support
