#pragma once
// The real `velnor setup` running as a child process: its printed address, and
// its end and standard error once it is stopped or ends by itself.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"

namespace velnor::support {

class WizardProcess {
 public:
  // Starts the program with `args` and the whole environment `env`, `as` says how.
  WizardProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                SpawnAs as = SpawnAs::child) {
    int out[2], err[2];
    if (!cloexecPipe(out) || !cloexecPipe(err)) return;
    pid_ = spawnProgram(program, args, env, -1, out[1], err[1], "", as);
    job_ = as == SpawnAs::job;
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  ~WizardProcess() {
    stop();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Standard output until it holds `lines` line feeds (or the guard runs out).
  std::string readOutput(int lines, std::chrono::seconds guard = std::chrono::seconds(30)) {
    auto until = std::chrono::steady_clock::now() + guard;
    while (std::count(output_.begin(), output_.end(), '\n') < lines && std::chrono::steady_clock::now() < until) {
      if (!readSome(out_, output_, 200)) break;
    }
    return output_;
  }

  // "127.0.0.1:PORT" and the token from the printed address, once printed.
  bool parseAddress(std::string& listener, std::string& token) {
    std::smatch m;
    std::string text = readOutput(2);
    if (!std::regex_search(text, m, std::regex(R"(http://(127\.0\.0\.1:[0-9]+)/#([0-9a-f]{64}) )"))) return false;
    listener = m[1];
    token = m[2];
    return true;
  }

  unsigned short port(const std::string& listener) const {
    return static_cast<unsigned short>(std::stoi(listener.substr(listener.find(':') + 1)));
  }

  // Waits for the process to end by itself (bounded by `guard`); its exit status,
  // or nothing when it is still running.
  std::optional<int> awaitExit(std::chrono::seconds guard = std::chrono::seconds(30)) {
    auto until = std::chrono::steady_clock::now() + guard;
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitStatus_;
  }

  // Everything written to standard error so far (after the process ended: all of it).
  std::string errors() {
    while (readSome(err_, errors_, 0)) {
    }
    return errors_;
  }

  // Ends the process by SIGTERM; a job, all of it, since a shell waits for its
  // foreground command before it acts on a signal itself.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(job_ ? -pid_ : pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  static bool readSome(int fd, std::string& into, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return timeoutMs > 0 && fd >= 0;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  bool job_ = false;
  int out_ = -1;
  int err_ = -1;
  std::string output_;
  std::string errors_;
  std::optional<int> exitStatus_;
};

}  // namespace velnor::support
