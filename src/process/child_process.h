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
  // Takes over the child `pid`, started from the program at `path`; on Windows
  // also the system's handle of the child process, `handle`.
  ChildProcess(pid_t pid, std::string path, void* handle = nullptr)
      : pid_(pid), path_(std::move(path)), handle_(handle) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        path_(std::move(other.path_)),
        handle_(std::exchange(other.handle_, nullptr)) {}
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
  void* handle_ = nullptr;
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
//
// On Windows (child_process_windows.cpp) the child inherits no handle but its
// three standard streams, and `args` reach it quoted as the C runtime splits a
// command line (command_line_quoting.h); a batch file (.bat, .cmd) runs
// through the system's cmd.exe, and an argument cmd.exe would read otherwise
// is refused before anything starts.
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
//
// On Windows, while the child runs, the program ignores the console's Ctrl+C
// and Ctrl+Break (the child gets them too, and decides), and the child is in a
// job object that ends it should the program be ended first; once the child
// has ended, whatever it started itself goes on as on POSIX. A child ended by
// Ctrl+C or Ctrl+Break (status STATUS_CONTROL_C_EXIT) reports "signal:
// interrupt".
Status runInForeground(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment);

// The signal that ended a child, when `error` (or an error in its cause chain)
// is the "signal: NAME" end reported by ChildProcess::wait.
std::optional<int> signalThatEndedChild(const Error& error);

// Ends the program by `signal`, as a child ended by it: the signal's default
// action is restored, the signal unblocked and raised, so whoever waits for the
// program sees the same end. No core file is written for the program, which did
// not fail itself. Should the signal not end the program, it exits with status 1.
// On Windows an interrupt ends the program with STATUS_CONTROL_C_EXIT, the
// status of a console program that Ctrl+C ended; any other signal with 1.
[[noreturn]] void endBySignal(int signal);

}  // namespace velnor
