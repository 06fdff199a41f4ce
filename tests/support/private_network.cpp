/*
 * Isolation is built from Linux namespaces by direct system calls, and the first step that fails
 * ends the sequence with its Status. Root needs just a new network namespace with its loopback up;
 * another user gets a user namespace as well, which lends the capabilities for that setup until
 * they are dropped. The result of the process-wide attempt sits in a static that
 * enterPrivateNetworkOnce fills and noPrivateNetwork reads without making an attempt. Redirecting
 * name lookups is a separate step in a mount namespace.
 */
#include "support/private_network.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace velnor::support {

namespace {

// The result of the one entry for the whole process, once it was made.
std::optional<Status>& processEntry() {
  // Empty means that no attempt was made, which noPrivateNetwork words differently from an attempt
  // that failed.
  static std::optional<Status> entry;
  return entry;
}

}  // namespace

#if defined(__linux__)

namespace {

Error systemError(const std::string& what, int errnum) { return Error(what + ": " + std::strerror(errnum)); }

Status writeProcFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return systemError(path, errno);
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int saved = errno;
  ::close(fd);
  // A short write sets no errno, so it is reported as EIO. The kernel takes an ID map in a single
  // write, so the rest could not follow in a second one.
  if (n != static_cast<ssize_t>(text.size())) return systemError(path, n < 0 ? saved : EIO);
  return {};
}

Status loopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return systemError("loopback: socket", errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  int rc = ::ioctl(fd, SIOCGIFFLAGS, &request);
  if (rc == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    rc = ::ioctl(fd, SIOCSIFFLAGS, &request);
  }
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return systemError("loopback", saved);
  return {};
}

// A user namespace in which the caller is only itself: its own user and group
// mapped to themselves, no other, and no capability left once it is set up.
Status enterOwnUserNamespace() {
  // Both IDs are read before unshare, because inside the new namespace they show as the overflow
  // ID until the maps are written.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return systemError("user and network namespace", errno);
  // This has to precede gid_map: the kernel refuses that map from an unprivileged process until
  // setgroups is denied.
  if (Status s = writeProcFile("/proc/self/setgroups", "deny"); !s) return s;
  // The fields are the ID inside, the ID outside and the length of the range: user 1000 writes
  // "1000 1000 1".
  if (Status s = writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n"); !s) {
    return s;
  }
  if (Status s = writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"); !s) {
    return s;
  }
  return {};
}

Status dropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capset, &header, none) != 0) return systemError("dropping capabilities", errno);
  return {};
}

}  // namespace

Status enterPrivateNetwork() {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNET) != 0) return systemError("private network namespace", errno);
    return loopbackUp();
  }
  // Raising the loopback needs a capability that the new user namespace grants, so the
  // capabilities can go only after it.
  if (Status s = enterOwnUserNamespace(); !s) return s;
  if (Status s = loopbackUp(); !s) return s;
  return dropCapabilities();
}

Status usePrivateNameServer() {
  if (::unshare(CLONE_NEWNS) != 0) return systemError("private mount namespace", errno);
  // What is mounted here stays here.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return systemError("private mount namespace", errno);
  }
  char path[] = "/tmp/velnor-resolv-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return systemError("resolver file", errno);
  // One quick try: a program that asks must never wait on a name.
  const std::string text = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // The bind mount covers /etc/resolv.conf in this mount namespace and leaves the file on disk as
  // it was.
  const int rc = written ? ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) : -1;
  const int saved = errno;
  // The mount holds the file; its name is no longer needed.
  ::unlink(path);
  if (!written) return Error("resolver file: short write");
  if (rc != 0) return systemError("resolver file: bind mount on /etc/resolv.conf", saved);
  return {};
}

#else

Status enterPrivateNetwork() { return Error("private network namespaces need Linux"); }
Status usePrivateNameServer() { return Error("private mount namespaces need Linux"); }

#endif

const Status& enterPrivateNetworkOnce() {
  std::optional<Status>& entry = processEntry();
  // A failure is kept too, so later calls return the same error and do not try again.
  if (!entry) entry = enterPrivateNetwork();
  return *entry;
}

std::optional<std::string> noPrivateNetwork() {
  const std::optional<Status>& entry = processEntry();
  const std::string why =
      "the stand-in listens on the test build's fixed candidate ports, which only a private network namespace "
      "keeps apart from every other program on this machine, and ";
  if (!entry) return why + "this test program did not enter one at its start";
  if (!entry->ok())
    return why + "none can be made here (Linux, as root or with user namespaces): " + entry->error().text();
  return std::nullopt;
}

}  // namespace velnor::support
