// macOS: dyld reports the path the executable was started by, which may be
// relative; its symbolic links are not resolved.
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>

#include "process/own_executable.h"

namespace velnor {

std::string reportedExecutablePath() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  return buffer.data();
}

}  // namespace velnor
