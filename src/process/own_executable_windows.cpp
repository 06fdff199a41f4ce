// Windows: GetModuleFileNameW names the running executable, always with its
// drive; its separators become "/", as in every path of the program.
#include <windows.h>

#include <algorithm>

#include "base/win32.h"
#include "process/own_executable.h"

namespace velnor {

std::string reportedExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);  // the path was cut short
  }
  std::string path = narrow(buffer);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace velnor
