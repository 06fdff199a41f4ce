#include "launcher/process_posix.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "launcher/signal_name.h"

extern char** environ;  // NOLINT: the platform's own name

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

Error startError(const std::string& path, int errnum) {
  return Error::wrap("не удалось запустить " + path, Error(std::strerror(errnum)));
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

}  // namespace

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

Status runAndWait(const std::string& path, const std::vector<std::string>& args,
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
  if (rc != 0) return startError(path, rc);

  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) {
      return Error::wrap("ожидание " + path, Error(std::strerror(errno)));
    }
  }
  return childEnd(waitStatus);
}

}  // namespace velnor
