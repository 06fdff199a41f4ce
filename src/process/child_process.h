#pragma once
// Starting programs as child processes and waiting for them.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace velnor {

// A started child. Its owner waits for it: `wait` reports how it ended, and a
// child never waited for is reaped when the handle goes out of scope (blocking
// until it ends), so no child is ever left a zombie.
class ChildProcess {
 public:
  ChildProcess() = default;
  // Takes over the child `pid`, started from the program at `path`.
  ChildProcess(pid_t pid, std::string path) : pid_(pid), path_(std::move(path)) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)), path_(std::move(other.path_)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits for the child to end. Errors: "exit status N" for a non-zero exit,
  // "signal: NAME" when a signal ended it (signalThatEndedChild tells which), or
  // the wait's own failure.
  Status wait();

 private:
  pid_t pid_ = -1;
  std::string path_;
};

// What a child's standard input, output and error are connected to.
enum class ChildStreams {
  inherited,   // the program's own three streams
  nullDevice,  // /dev/null: the child reads nothing and what it prints is discarded
};

// Starts the executable at `path` directly (no shell, no PATH search): argument
// zero is `path`, followed by `args`; the environment is exactly `environment`.
// The child shares the program's process group (and, unless told otherwise, its
// three standard streams), and nothing about signals is changed. Fails with "не
// удалось запустить PATH: <system error>" (errNotExist when the file is missing).
Result<ChildProcess> startProcess(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment,
                                  ChildStreams streams = ChildStreams::inherited);

// startProcess, then wait.
Status runAndWait(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment, ChildStreams streams = ChildStreams::inherited);

// runAndWait with the program's own streams, for a child that is the real work
// of the program's job on the terminal (as a shell treats the command it runs).
// While the child runs, the program ignores SIGINT and SIGQUIT (the terminal
// sends them to the child too, which decides what they mean) and passes SIGTERM
// and SIGHUP sent to the program on to the child, going on waiting for it. When
// the child stops (SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP), the program stops by the
// same signal, so the shell sees the job stopped; once the program is continued,
// it continues the child and waits on. The child starts with the signal mask
// and dispositions the program inherited; a signal inherited as ignored stays
// ignored in the program and in the child.
// The program's own dispositions and mask are back as they were when this
// returns. One such wait at a time per process.
Status runInForeground(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment);

// The signal that ended a child, when `error` (or an error in its cause chain)
// is the "signal: NAME" end reported by ChildProcess::wait.
std::optional<int> signalThatEndedChild(const Error& error);

// Ends the program by `signal`, as a child ended by it: the signal's default
// action is restored, the signal unblocked and raised, so whoever waits for the
// program sees the same end. No core file is written for the program, which did
// not fail itself. Should the signal not end the program, it exits with status 1.
[[noreturn]] void endBySignal(int signal);

}  // namespace velnor
