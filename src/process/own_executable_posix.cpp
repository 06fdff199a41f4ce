// Linux: the kernel names the running executable in /proc/self/exe.
#include <unistd.h>

#include <climits>
#include <vector>

#include "process/own_executable.h"

namespace velnor {

std::string reportedExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);  // the path may have been cut short
  }
}

}  // namespace velnor
