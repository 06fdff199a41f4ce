#pragma once
// A program run on a pseudo-terminal of its own, as a user runs an interactive
// client: the terminal (120 columns, 40 rows) is its controlling terminal and all
// three of its standard streams. The test reads the screen's text and types.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_descriptor.h"
#include "support/run_binary.h"

namespace velnor::support {

class TerminalSession {
 public:
  // Starts `path` with argument zero `path`, then `args`, the whole environment
  // `env`, in `cwd`.
  static Result<std::unique_ptr<TerminalSession>> start(const std::string& path, const std::vector<std::string>& args,
                                                        const std::vector<std::string>& env, const std::string& cwd);
  ~TerminalSession();  // kills what is left of the program's session and reaps it
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads what the program writes until one of `texts` appears in it after the
  // last text found, or `seconds` pass (a hung client, not a timing check).
  // Returns the index of the text found, or -1. The program's escape sequences
  // and all white space are taken out before comparing; the terminal's answers
  // to its cursor-position and device-attribute questions are typed for it.
  int waitFor(const std::vector<std::string>& texts, int seconds);
  bool waitFor(const std::string& text, int seconds) { return waitFor(std::vector<std::string>{text}, seconds) == 0; }

  // Reads what the program writes for `milliseconds`, so that it never waits
  // on a full terminal while the test waits for something else.
  void readFor(int milliseconds);

  // Types `keys` (as the terminal sends them: "\r" is Enter, "\x1b" Escape).
  void type(std::string_view keys);

  // Everything the program wrote so far, escape sequences taken out.
  const std::string& screen() const { return text_; }

  // Sends SIGTERM to the program, waits up to `seconds` for it to end, then
  // kills its whole session; how it ended (the output is in screen()).
  RunResult end(int seconds);

 private:
  TerminalSession() = default;
  void readAvailable(int timeoutMs);

  FileDescriptor master_;
  pid_t pid_ = -1;
  std::string raw_;             // what the program wrote
  std::size_t cooked_ = 0;      // how much of raw_ is in text_
  std::string text_;            // raw_ without escape sequences
  std::string compact_;         // text_ without white space
  std::size_t searchFrom_ = 0;  // in compact_
};

}  // namespace velnor::support
