// POSIX: the lock is a symbolic link; a process is probed with signal 0.
#include "process/profile_running.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>
#include <unistd.h>

#include "base/path.h"

namespace velnor {

namespace {

// The target of the symbolic link at `path`; nothing when it is not a readable link.
std::optional<std::string> linkTarget(const std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // the target may have been cut short
  }
}

std::optional<std::string> hostName() {
  // Host names are at most 255 bytes; the last byte stays NUL even if one is cut.
  char name[257] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return std::string(name);
}

}  // namespace

bool processAlive(pid_t pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;
}

bool chromiumProfileRunning(const std::string& userDataDir) {
  const std::optional<std::string> target = linkTarget(joinPath({userDataDir, "SingletonLock"}));
  if (!target) return false;

  const std::size_t dash = target->rfind('-');
  if (dash == std::string::npos) return true;
  const std::string_view lockHost = std::string_view(*target).substr(0, dash);
  const std::string_view lockPid = std::string_view(*target).substr(dash + 1);

  if (const std::optional<std::string> host = hostName(); host && *host != lockHost) return true;

  pid_t pid = 0;
  const auto [end, error] = std::from_chars(lockPid.data(), lockPid.data() + lockPid.size(), pid);
  if (error != std::errc() || end != lockPid.data() + lockPid.size() || pid <= 0) return true;
  return processAlive(pid);
}

}  // namespace velnor
