#include "process/child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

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
                                  const std::vector<std::string>& environment) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvPointers = pointerList(argv);
  std::vector<char*> envPointers = pointerList(environment);

  // No file actions and no attributes: the child inherits our standard streams,
  // process group, signal mask and dispositions as they are. posix_spawn (not
  // posix_spawnp) never searches PATH and never falls back to a shell.
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argvPointers.data(),
                               envPointers.data());
  if (rc != 0) return Error::wrap("не удалось запустить " + path, errnoError(rc));
  return ChildProcess(pid, path);
}

Status runAndWait(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment) {
  Result<ChildProcess> child = startProcess(path, args, environment);
  if (!child) return child.error();
  return child->wait();
}

}  // namespace velnor
