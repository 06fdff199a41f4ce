// Windows: Chromium holds the file `lockfile` of its user-data directory open,
// shared with no one, while it runs; a process is looked for by its id.
#include <windows.h>

#include "base/path.h"
#include "base/win32.h"
#include "process/profile_running.h"

namespace velnor {

bool processAlive(pid_t pid) {
  if (pid <= 0) return false;
  SystemHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (!process.valid()) return ::GetLastError() == ERROR_ACCESS_DENIED;
  return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool chromiumProfileRunning(const std::string& userDataDir) {
  const std::wstring lock = widen(joinPath({userDataDir, "lockfile"}));
  SystemHandle file(
      ::CreateFileW(lock.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid()) return false;  // left behind by an application that has ended
  return ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

}  // namespace velnor
