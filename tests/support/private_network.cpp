#include "support/private_network.h"

#if defined(__linux__)
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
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
  int rc = ::ioctl(fd, SIOCGIFFLAGS, &request);
  if (rc == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    rc = ::ioctl(fd, SIOCSIFFLAGS, &request);
  }
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return Error(std::string("loopback: ") + std::strerror(saved));
  return {};
}

Status usePrivateNameServer() {
  if (::unshare(CLONE_NEWNS) != 0) return Error(std::string("private mount namespace: ") + std::strerror(errno));
  // What is mounted here stays here.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Error(std::string("private mount namespace: ") + std::strerror(errno));
  }
  char path[] = "/tmp/velnor-resolv-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return Error(std::string("resolver file: ") + std::strerror(errno));
  // One quick try: a program that asks must never wait on a name.
  const std::string text = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  const int rc = written ? ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) : -1;
  const int saved = errno;
  // The mount holds the file; its name is no longer needed.
  ::unlink(path);
  if (!written) return Error("resolver file: short write");
  if (rc != 0) return Error(std::string("resolver file: bind mount on /etc/resolv.conf: ") + std::strerror(saved));
  return {};
}

#else

Status enterPrivateNetwork() { return Error("private network namespaces need Linux"); }
Status usePrivateNameServer() { return Error("private mount namespaces need Linux"); }

#endif

}  // namespace velnor::support
