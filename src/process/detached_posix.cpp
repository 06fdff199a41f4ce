#include "process/detached.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_descriptor.h"
#include "base/system_error.h"

namespace velnor {

namespace {

// The highest descriptor number to close in the child, bounded so that a huge
// limit does not make the loop slow.
int descriptorBound() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
}

}  // namespace

Status startDetached(const std::string& path, const std::string& name, const std::vector<std::string>& args) {
  // Everything the children need is prepared here: between fork and exec only
  // async-signal-safe calls are made.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(name);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int bound = descriptorBound();
  FileDescriptor devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!devNull.valid()) return systemError("open", "/dev/null", errno);

  // A short-lived middle child starts the program and exits at once; the program
  // is then adopted by init, which reaps it, so only the middle child is waited for.
  const pid_t middle = ::fork();
  if (middle < 0) return systemError("fork", path, errno);
  if (middle == 0) {
    if (::fork() == 0) {
      ::setsid();
      ::dup2(devNull.get(), 0);
      ::dup2(devNull.get(), 1);
      ::dup2(devNull.get(), 2);
      for (int fd = 3; fd < bound; ++fd) ::close(fd);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::_exit(0);
  }
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {};
}

}  // namespace velnor
