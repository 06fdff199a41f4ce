#pragma once
// Runs the real built `velnor` (or another program) as a child process and
// captures what it prints.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace velnor::support {

struct RunResult {
  int exitCode = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;     // the signal that ended it, or 0
  std::string out;    // standard output
  std::string err;    // standard error
};

// A standard stream of a child that is left closed (spawnProgram, RunOptions::output).
inline constexpr int kClosedStream = -2;

struct RunOptions {
  // The child's whole environment (NAME=value); empty means a copy of ours.
  std::vector<std::string> env;
  std::string input;        // written to standard input, which is then closed
  std::string cwd;          // working directory; empty means ours
  int timeoutSeconds = 60;  // the child is killed after this long (a hung test, not a timing check)
  // The child's standard output: -1 captures it into RunResult::out; a
  // descriptor of ours, or kClosedStream, puts that there instead.
  int output = -1;
};

// Our environment with each NAME=value of `overrides` replacing any entry of that
// name (or added at the end); a value of nullptr-like "\x01unset" removes it.
std::vector<std::string> environWith(const std::vector<std::pair<std::string, std::string>>& overrides);

// Marker value for environWith: remove the variable.
inline constexpr const char* kUnset = "\x01unset";

RunResult runProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options = {});

// pipe() with both ends close-on-exec (pipe2 is not on every system this builds on).
bool cloexecPipe(int fds[2]);

// How a spawned program starts: as this process's child in its process group,
// with the signal handling this process has; or as a shell with job control
// starts a job, in a session of its own with every signal's default action and
// none blocked, whatever this process was started with (a Ctrl+C is then
// kill(-pid, SIGINT)).
enum class SpawnAs { child, job };

// Starts `path` with argument zero `path`, then `args`, the whole environment `env`,
// and the three given descriptors as its standard streams (-1: /dev/null,
// kClosedStream: closed), in
// `cwd` when not empty. Returns the child's pid, or -1 with errno set.
pid_t spawnProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
                   int in, int out, int err, const std::string& cwd = "", SpawnAs as = SpawnAs::child);

// Runs the real `velnor` binary of this build with `args`.
RunResult runVelnor(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace velnor::support
