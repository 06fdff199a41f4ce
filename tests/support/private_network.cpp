/*
 * Detaches the calling thread from the system's network with unshare, then switches on the
 * loopback of the new namespace, and returns an Error naming the step that failed.
 */
#include "support/private_network.h"

#if defined(__linux__)
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace velnor::support {

#if defined(__linux__)

Status enterPrivateNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    return Error(std::string("private network namespace: ") + std::strerror(errno));
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error(std::string("loopback: socket: ") + std::strerror(errno));
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The current flags are read first and written back with IFF_UP added, so the ones already set
  // are kept.
  int rc = ::ioctl(fd, SIOCGIFFLAGS, &request);
  if (rc == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    rc = ::ioctl(fd, SIOCSIFFLAGS, &request);
  }
  // close() may change errno, so the ioctl's value is kept for the message.
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return Error(std::string("loopback: ") + std::strerror(saved));
  return {};
}

#else

Status enterPrivateNetwork() { return Error("private network namespaces need Linux"); }

#endif

}  // namespace velnor::support
