#include "wizard/open_browser.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/settings.h"
#include "launcher/executable_lookup.h"

namespace velnor {

namespace {

// The highest descriptor number to close in the opener, bounded so that a huge
// limit does not make the loop slow.
int descriptorBound() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
}

}  // namespace

void openBrowser(std::string_view address) {
  const char* searchPath = std::getenv("PATH");
  std::optional<std::string> program =
      findExecutable(browserCommand(), searchPath == nullptr ? std::string_view() : std::string_view(searchPath));
  if (!program) return;

  // Everything the children need is prepared here: between fork and exec only
  // async-signal-safe calls are made.
  std::string argument(address);
  std::string name(browserCommand());
  char* argv[] = {name.data(), argument.data(), nullptr};
  const int bound = descriptorBound();
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return;

  // A short-lived middle child starts the opener and exits at once; the opener is
  // then adopted by init, which reaps it, so the wizard waits only for the middle
  // child and never for the browser.
  pid_t middle = ::fork();
  if (middle == 0) {
    if (::fork() == 0) {
      ::setsid();  // Ctrl+C in the wizard's terminal must not reach the browser
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      for (int fd = 3; fd < bound; ++fd) ::close(fd);
      ::execv(program->c_str(), argv);
      ::_exit(127);
    }
    ::_exit(0);
  }
  ::close(devNull);
  if (middle > 0) {
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace velnor
