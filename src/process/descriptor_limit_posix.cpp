// POSIX: the soft limit on open descriptors, raised to the hard one.
#include "process/descriptor_limit.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <climits>

namespace velnor {

void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  rlim_t wanted = limit.rlim_max;
#ifdef __APPLE__
  // macOS reports an unlimited hard limit but refuses a soft one above OPEN_MAX.
  if (wanted == RLIM_INFINITY || wanted > OPEN_MAX) wanted = OPEN_MAX;
  if (wanted <= limit.rlim_cur) return;
#endif
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void keepFromChildren(std::intptr_t socket) {
  const int fd = static_cast<int>(socket);
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace velnor
