#include "process/child_process.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "base/system_error.h"
#include "process/child_end.h"

namespace velnor {

namespace {

// NULL-terminated pointers into `texts`, which must outlive the result.
std::vector<char*> pointerList(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// The result of a child's end as reported by waitpid.
Status childEnd(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    const int code = WEXITSTATUS(waitStatus);
    if (code == 0) return {};
    return exitStatusError(static_cast<unsigned long>(code));
  }
  if (WIFSIGNALED(waitStatus)) return endedBySignalError(WTERMSIG(waitStatus));
  return Error("wait status " + std::to_string(waitStatus));
}

// Waits for `pid` through interruptions; the wait status, or the wait's error.
Result<int> waitFor(pid_t pid) {
  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) return errnoError(errno);
  }
  return waitStatus;
}

// The file actions that connect the three standard streams to /dev/null;
// destroyed with the object. `error()` is the failing call's error number, or 0.
class NullStreams {
 public:
  NullStreams() {
    error_ = ::posix_spawn_file_actions_init(&actions_);
    if (error_ != 0) return;
    initialised_ = true;
    const int flags[3] = {O_RDONLY, O_WRONLY, O_WRONLY};
    for (int fd = 0; fd < 3 && error_ == 0; ++fd) {
      error_ = ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags[fd], 0);
    }
  }
  ~NullStreams() {
    if (initialised_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  NullStreams(const NullStreams&) = delete;
  NullStreams& operator=(const NullStreams&) = delete;

  int error() const { return error_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool initialised_ = false;
  int error_ = 0;
};

// The child that SIGTERM and SIGHUP sent to the program are passed on to, or 0.
// Read by the signal handler, hence lock-free.
std::atomic<pid_t> gForwardTo{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Only async-signal-safe calls: kill, and errno kept for the interrupted code.
extern "C" void forwardToChild(int signal) {
  const int savedErrno = errno;
  const pid_t child = gForwardTo.load();
  if (child > 0) ::kill(child, signal);
  errno = savedErrno;
}

// The signals whose handling changes while a foreground child runs.
constexpr int kIgnoredWhileWaiting[] = {SIGINT, SIGQUIT};
constexpr int kForwardedWhileWaiting[] = {SIGTERM, SIGHUP};

// The program's signal handling for the life of one foreground child: made on
// construction, undone on destruction, and the spawn attributes that give the
// child what the program itself inherited. The forwarded signals stay blocked
// from construction until `forwardTo` names the child, so none that arrives
// while the child is being started is lost. `error()` is the failing call's
// error number, or 0; after a failure nothing needs undoing but what the
// destructor undoes.
class ForegroundSignals {
 public:
  ForegroundSignals() {
    sigset_t forwarded;
    sigemptyset(&forwarded);
    for (int s : kForwardedWhileWaiting) sigaddset(&forwarded, s);
    error_ = ::pthread_sigmask(SIG_BLOCK, &forwarded, &inheritedMask_);
    if (error_ != 0) return;
    maskChanged_ = true;

    error_ = ::posix_spawnattr_init(&attributes_);
    if (error_ != 0) return;
    attributesMade_ = true;

    // A signal the program inherited as ignored stays so: it is left alone here,
    // and the child inherits the ignoring through exec. Every other one of these
    // goes back to its default action in the child.
    sigset_t toDefault;
    sigemptyset(&toDefault);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction forward {};
    forward.sa_handler = forwardToChild;
    forward.sa_flags = SA_RESTART;
    sigfillset(&forward.sa_mask);
    for (int s : kIgnoredWhileWaiting) {
      if (!replace(s, ignore, toDefault)) return;
    }
    for (int s : kForwardedWhileWaiting) {
      if (!replace(s, forward, toDefault)) return;
    }

    error_ = ::posix_spawnattr_setsigdefault(&attributes_, &toDefault);
    if (error_ == 0) error_ = ::posix_spawnattr_setsigmask(&attributes_, &inheritedMask_);
    if (error_ == 0) {
      error_ =
          ::posix_spawnattr_setflags(&attributes_, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    }
  }

  ~ForegroundSignals() {
    stopForwarding();
    // Dispositions first: a forwarded signal still pending under the block then
    // acts on the program by its own inherited disposition.
    for (int i = 0; i < replaced_; ++i) ::sigaction(saved_[i].signal, &saved_[i].action, nullptr);
    if (maskChanged_) ::pthread_sigmask(SIG_SETMASK, &inheritedMask_, nullptr);
    if (attributesMade_) ::posix_spawnattr_destroy(&attributes_);
  }
  ForegroundSignals(const ForegroundSignals&) = delete;
  ForegroundSignals& operator=(const ForegroundSignals&) = delete;

  int error() const { return error_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

  // From now on SIGTERM and SIGHUP go to `child`, those that came meanwhile too.
  void forwardTo(pid_t child) {
    gForwardTo.store(child);
    ::pthread_sigmask(SIG_SETMASK, &inheritedMask_, nullptr);
  }
  void stopForwarding() { gForwardTo.store(0); }

 private:
  // Gives `signal` the `action` unless it is inherited as ignored, keeping the
  // inherited one to put back; adds it to `toDefault` when the child should
  // start with the default action.
  bool replace(int signal, const struct sigaction& action, sigset_t& toDefault) {
    struct sigaction inherited {};
    if (::sigaction(signal, nullptr, &inherited) != 0) {
      error_ = errno;
      return false;
    }
    if (inherited.sa_handler == SIG_IGN) return true;
    sigaddset(&toDefault, signal);
    if (::sigaction(signal, &action, nullptr) != 0) {
      error_ = errno;
      return false;
    }
    saved_[replaced_++] = {signal, inherited};
    return true;
  }

  struct SavedAction {
    int signal;
    struct sigaction action;
  };
  SavedAction saved_[std::size(kIgnoredWhileWaiting) + std::size(kForwardedWhileWaiting)] = {};
  int replaced_ = 0;
  sigset_t inheritedMask_;
  bool maskChanged_ = false;
  posix_spawnattr_t attributes_;
  bool attributesMade_ = false;
  int error_ = 0;
};

// The signals that stop a process, and so a foreground child.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP};

// Stops the program by `signal`, the one that stopped its child, and returns
// once the program is continued. For that moment the signal has its default
// action and passes the mask, so a program that inherited it ignored or blocked
// stops all the same. (In a process group that no shell looks after, the system
// discards the three terminal stops: then nothing stops and this returns at once.)
void stopLikeChild(int signal) {
  if (std::find(std::begin(kStopSignals), std::end(kStopSignals), signal) == std::end(kStopSignals)) {
    signal = SIGSTOP;
  }
  if (signal == SIGSTOP) {  // neither caught, ignored nor blocked
    ::raise(SIGSTOP);
    return;
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction previous {};
  const bool replaced = ::sigaction(signal, &byDefault, &previous) == 0;
  sigset_t only, mask;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, &mask);
  ::raise(signal);  // stops the program here, until it is continued
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (replaced) ::sigaction(signal, &previous, nullptr);
}

// Waits until `pid` has ended but leaves it unreaped, so that its number cannot
// name another process yet; the error is the wait's own. Whenever the child
// stops instead (a client that suspends itself, as one reading the terminal
// raw does on Ctrl+Z), the program stops by the same signal, so that the shell
// sees its job stopped and takes the terminal back; once the program is
// continued (fg, bg), it continues the child, as the shell would have.
Status waitUntilEnded(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    if (info.si_code != CLD_STOPPED) return {};
    // The stop is taken from the child's state only now; none is left when the
    // child was continued meanwhile, such as by the shell that had stopped the
    // program and the child together (Ctrl+Z on a terminal in cooked mode).
    siginfo_t stop{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &stop, WSTOPPED | WNOHANG) < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    if (stop.si_pid != pid) continue;
    stopLikeChild(stop.si_status);
    ::kill(pid, SIGCONT);
  }
}

Result<ChildProcess> spawnChild(const std::string& path, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment, const posix_spawn_file_actions_t* actions,
                                const posix_spawnattr_t* attributes) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvPointers = pointerList(argv);
  std::vector<char*> envPointers = pointerList(environment);
  // posix_spawn (not posix_spawnp) never searches PATH and never falls back to a shell.
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), actions, attributes, argvPointers.data(), envPointers.data());
  if (rc != 0) return Error::wrap("не удалось запустить " + path, errnoError(rc));
  return ChildProcess(pid, path);
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0) (void)waitFor(pid_);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0) (void)waitFor(pid_);
    pid_ = std::exchange(other.pid_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Status ChildProcess::wait() {
  if (pid_ <= 0) return Error("нет запущенного процесса");
  const pid_t pid = std::exchange(pid_, -1);
  Result<int> waitStatus = waitFor(pid);
  if (!waitStatus) return Error::wrap("ожидание " + path_, waitStatus.error());
  return childEnd(*waitStatus);
}

Result<ChildProcess> startProcess(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment, ChildStreams streams) {
  // No attributes: the child inherits our process group, signal mask and
  // dispositions as they are, and, without file actions, our standard streams.
  std::optional<NullStreams> nullStreams;
  if (streams == ChildStreams::nullDevice) {
    nullStreams.emplace();
    if (nullStreams->error() != 0) {
      return Error::wrap("не удалось запустить " + path, errnoError(nullStreams->error()));
    }
  }
  return spawnChild(path, args, environment, nullStreams ? nullStreams->get() : nullptr, nullptr);
}

Status runInForeground(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
  // Declared before the child, so the child is reaped (should anything return
  // early) while its signals are still passed on, and only then is the
  // program's own handling put back.
  ForegroundSignals signals;
  if (signals.error() != 0) return Error::wrap("не удалось запустить " + path, errnoError(signals.error()));
  Result<ChildProcess> child = spawnChild(path, args, environment, nullptr, signals.attributes());
  if (!child) return child.error();
  signals.forwardTo(child->pid());
  // The ended child stays unreaped until forwarding stops, so a late signal can
  // never reach another process that took over its pid.
  Status ended = waitUntilEnded(child->pid());
  signals.stopForwarding();
  if (!ended) return Error::wrap("ожидание " + path, ended.error());
  return child->wait();
}

void endBySignal(int signal) {
  // The program only passes on the child's end; a core file of its own would
  // be mistaken for a fault of the program.
  const rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // (SIGKILL cannot be given an action; raising it ends the program all the same.)
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(1);
}

}  // namespace velnor
