// POSIX: the names of the signals the system defines.
#include "process/signal_name.h"

#include <csignal>
#include <string_view>

namespace velnor {

namespace {

// One row of the table that signalName scans. The name is a view, so a row must point at text that
// lives as long as the program, as the string literals below do.
struct namedSignal {
  int number;
  std::string_view name;
};

// Keyed by the platform's constants: the numbers differ between Linux and macOS.
constexpr namedSignal kSignals[] = {
    {SIGHUP, "hangup"},
    {SIGINT, "interrupt"},
    {SIGQUIT, "quit"},
    {SIGILL, "illegal instruction"},
    {SIGTRAP, "trace/breakpoint trap"},
    {SIGABRT, "aborted"},
#ifdef SIGEMT
    {SIGEMT, "EMT trap"},
#endif
    {SIGBUS, "bus error"},
    {SIGFPE, "floating point exception"},
    {SIGKILL, "killed"},
    {SIGUSR1, "user defined signal 1"},
    {SIGSEGV, "segmentation fault"},
    {SIGUSR2, "user defined signal 2"},
    {SIGPIPE, "broken pipe"},
    {SIGALRM, "alarm clock"},
    {SIGTERM, "terminated"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "stack fault"},
#endif
    {SIGCHLD, "child exited"},
    {SIGCONT, "continued"},
    {SIGSTOP, "stopped (signal)"},
    {SIGTSTP, "stopped"},
    {SIGTTIN, "stopped (tty input)"},
    {SIGTTOU, "stopped (tty output)"},
    {SIGURG, "urgent I/O condition"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGXFSZ, "file size limit exceeded"},
    {SIGVTALRM, "virtual timer expired"},
    {SIGPROF, "profiling timer expired"},
    {SIGWINCH, "window changed"},
    {SIGIO, "I/O possible"},
#ifdef SIGINFO
    {SIGINFO, "information request"},
#endif
#ifdef SIGPWR
    {SIGPWR, "power failure"},
#endif
    {SIGSYS, "bad system call"},
};

}  // namespace

// Walks the table from the top and returns a copy of the first matching name, so the caller owns
// its text. Row order matters only if two rows share a number: that would still compile, and the
// earlier row would win.
std::string signalName(int signal) {
  for (const namedSignal& s : kSignals) {
    if (s.number == signal) return std::string(s.name);
  }
  // Reached by numbers without a row, such as 0, which gives "signal 0", and by signals whose row
  // the platform leaves out.
  return "signal " + std::to_string(signal);
}

}  // namespace velnor
