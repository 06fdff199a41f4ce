#include "process/child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "base/system_error.h"
#include "process/signal_name.h"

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
    return Error("exit status " + std::to_string(code));
  }
  if (WIFSIGNALED(waitStatus)) return Error("signal: " + signalName(WTERMSIG(waitStatus)));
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
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvPointers = pointerList(argv);
  std::vector<char*> envPointers = pointerList(environment);

  // No attributes: the child inherits our process group, signal mask and
  // dispositions as they are, and, without file actions, our standard streams.
  // posix_spawn (not posix_spawnp) never searches PATH and never falls back to a shell.
  std::optional<NullStreams> nullStreams;
  if (streams == ChildStreams::nullDevice) {
    nullStreams.emplace();
    if (nullStreams->error() != 0) {
      return Error::wrap("не удалось запустить " + path, errnoError(nullStreams->error()));
    }
  }
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullStreams ? nullStreams->get() : nullptr, nullptr,
                               argvPointers.data(), envPointers.data());
  if (rc != 0) return Error::wrap("не удалось запустить " + path, errnoError(rc));
  return ChildProcess(pid, path);
}

Status runAndWait(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment, ChildStreams streams) {
  Result<ChildProcess> child = startProcess(path, args, environment, streams);
  if (!child) return child.error();
  return child->wait();
}

}  // namespace velnor
