// Windows: the wide-character environment block, and the user profile folder
// as Node's os.homedir() and Rust's home lookup find it (USERPROFILE, else the
// profile the system records for the user), where the clients keep their files.
#include <windows.h>

#include <userenv.h>

#include <algorithm>

#include "base/environment.h"
#include "base/win32.h"

namespace velnor {

std::optional<std::string> environmentVariable(std::string_view name) {
  const std::wstring wideName = widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (size < value.size()) {
      value.resize(size);
      return narrow(value);
    }
    value.resize(size);
  }
}

std::vector<std::string> environmentEntries() {
  std::vector<std::string> out;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // Entries such as "=C:=C:\work" are the command interpreter's record of
    // each drive's working folder, not variables.
    if (entry[0] != L'=') out.push_back(narrow(entry));
  }
  ::FreeEnvironmentStringsW(block);
  return out;
}

bool environmentNamesIgnoreCase() { return true; }

Result<std::string> workingDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  const DWORD length = size == 0 ? 0 : ::GetCurrentDirectoryW(size, dir.data());
  if (length == 0 || length >= size) return windowsError("getwd", "", ::GetLastError());
  dir.resize(length);
  std::string out = narrow(dir);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::optional<std::string> homeDirectory() {
  std::optional<std::string> home = environmentVariable("USERPROFILE");
  if (!home || home->empty()) {
    home.reset();
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD size = 0;
      ::GetUserProfileDirectoryW(token, nullptr, &size);
      std::wstring profile(size, L'\0');
      if (size > 0 && ::GetUserProfileDirectoryW(token, profile.data(), &size)) {
        profile.resize(std::wcslen(profile.c_str()));
        home = narrow(profile);
      }
      ::CloseHandle(token);
    }
  }
  if (!home || home->empty()) return std::nullopt;
  std::replace(home->begin(), home->end(), '\\', '/');
  return home;
}

}  // namespace velnor
