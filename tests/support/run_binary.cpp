/*
 * Child processes are started with posix_spawn and watched from a single thread. runProgram makes
 * the pipes, has spawnProgram attach them as the child's standard streams, then moves input and
 * output in one poll loop until the outputs end, and finally reaps the child. Failures to start
 * and timeouts are reported as GoogleTest failures as well as through the result, so it belongs
 * inside a running test.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

extern char** environ;

namespace velnor::support {

// Two passes: the first copies the entries that no override names, the second appends the
// overrides. A kUnset override still drops the inherited entry in the first pass and adds nothing
// in the second.
std::vector<std::string> environWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : overrides) {
      // The "=" is part of the comparison, so an override of PATH leaves an entry such as
      // PATH_INFO=x alone.
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (value != kUnset) env.push_back(name + "=" + value);
  }
  return env;
}

// The flag keeps the pipe ends out of the spawned program, apart from those duplicated onto its
// standard streams. A child that also held the write end of its own input would never see that
// input end.
bool cloexecPipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

namespace {

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

double now() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

pid_t spawnProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
                   int in, int out, int err, const std::string& cwd, SpawnAs as) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int streams[3] = {in, out, err};
  for (int fd = 0; fd < 3; ++fd) {
    if (streams[fd] >= 0) {
      // The duplicate does not carry the close-on-exec flag, so it stays open in the program while
      // the original descriptor closes.
      posix_spawn_file_actions_adddup2(&actions, streams[fd], fd);
    } else if (streams[fd] == kClosedStream) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> argStrings = {path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // The arrays point into argStrings and envStrings, so those must be complete before the pointers
  // are taken and must stay unchanged until posix_spawn returns.
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = env;
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The new session makes the child the leader of its own process group, with a group ID equal to
  // its pid; that is why a signal to -pid reaches the whole job.
  if (as == SpawnAs::job) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  }
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error and need not set errno, so it is copied there after the cleanup
  // calls, which could otherwise overwrite it.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

RunResult runProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  int in[2], out[2], err[2];
  if (!cloexecPipe(in) || !cloexecPipe(out) || !cloexecPipe(err)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  std::vector<std::string> env = options.env.empty() ? environWith({}) : options.env;
  const bool captured = options.output == -1;
  pid_t pid = spawnProgram(path, args, env, in[0], captured ? out[1] : options.output, err[1], options.cwd);
  // The error is saved before the closes. Our copies of the child's ends must go, because a read
  // of an output pipe reports the end only when no write end is left open.
  int rc = pid < 0 ? errno : 0;
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (!captured) {
    ::close(out[0]);
    out[0] = -1;
  }
  if (rc != 0) {
    ADD_FAILURE() << "spawn " << path << ": " << std::strerror(rc);
    ::close(in[1]);
    if (out[0] >= 0) ::close(out[0]);
    ::close(err[0]);
    return result;
  }

  // Feed standard input and collect both outputs without blocking on any one pipe.
  std::size_t inputDone = 0;
  if (options.input.empty()) {
    ::close(in[1]);
    in[1] = -1;
  } else {
    // With a blocking descriptor, input larger than the pipe could stall us here while the child
    // stalls on output that nobody is reading.
    setNonBlocking(in[1]);
  }
  if (captured) setNonBlocking(out[0]);
  setNonBlocking(err[0]);
  bool outOpen = captured, errOpen = true;
  const double deadline = now() + options.timeoutSeconds;
  bool killed = false;
  // The loop ends when the outputs end, not when the child exits, so text still in the pipes after
  // its exit is collected.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    // Waking at least every 200 ms lets the deadline below be checked even while the child is
    // silent. An interrupted poll leaves revents at the zeros set above, so that pass moves no
    // data.
    int ready = ::poll(fds, static_cast<nfds_t>(n), 200);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = ::write(in[1], options.input.data() + inputDone, options.input.size() - inputDone);
        if (w > 0) inputDone += static_cast<std::size_t>(w);
        if (w < 0 || inputDone == options.input.size()) {
          ::close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out[0] ? result.out : result.err;
      // Zero bytes mean the end of the stream; EAGAIN and EINTR leave it open for the next pass.
      if (r > 0) {
        sink.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      }
    }
    // The flag limits this to one failure and one kill. The loop then goes on, so what the child
    // printed before the kill is still collected.
    if (!killed && now() > deadline) {
      ADD_FAILURE() << path << " did not finish in " << options.timeoutSeconds << " s; killed";
      ::kill(pid, SIGKILL);
      killed = true;
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  if (out[0] >= 0) ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL gives signal 9 and keeps the exitCode of -1 it started with.
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

RunResult runVelnor(const std::vector<std::string>& args, const RunOptions& options) {
  return runProgram(VELNOR_BINARY, args, options);
}

}  // namespace velnor::support
