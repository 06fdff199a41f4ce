// Windows: the calls of base/file_calls.h, on the wide-character file API.
// Descriptors are the C runtime's, each owning a system handle.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "base/file_calls.h"
#include "base/win32.h"

namespace velnor {

namespace {

// One call moves at most this much: ReadFile and WriteFile take 32-bit sizes.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

SECURITY_ATTRIBUTES privateAttributes() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = privateSecurityDescriptor();
  attributes.bInheritHandle = FALSE;
  return attributes;
}

}  // namespace

int closeDescriptor(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

int readDescriptor(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  void* handle = descriptorHandle(fd);
  if (handle == nullptr) return EBADF;
  DWORD n = 0;
  if (!::ReadFile(handle, buffer, static_cast<DWORD>(std::min(size, kLargestCall)), &n, nullptr)) {
    const DWORD error = ::GetLastError();
    // A pipe whose writer has gone is at its end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return errnoFromWindows(error);
  }
  got = n;
  return 0;
}

int writeDescriptor(int fd, const char* data, std::size_t size, std::size_t& put) {
  put = 0;
  void* handle = descriptorHandle(fd);
  if (handle == nullptr) return EBADF;
  DWORD n = 0;
  if (!::WriteFile(handle, data, static_cast<DWORD>(std::min(size, kLargestCall)), &n, nullptr)) {
    return errnoFromWindows(::GetLastError());
  }
  put = n;
  return 0;
}

int createPrivateFile(const std::string& path, FileDescriptor& file) {
  if (privateSecurityDescriptor() == nullptr) return errnoFromWindows(privateSecurityError());
  SECURITY_ATTRIBUTES attributes = privateAttributes();
  // CREATE_NEW fails on any name that exists, a link (even a dangling one) included.
  HANDLE handle = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &attributes,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return errnoFromWindows(::GetLastError());
  const int fd = descriptorFor(handle, false);
  if (fd < 0) return EMFILE;
  file = FileDescriptor(fd);
  return 0;
}

int linkFile(const std::string& from, const std::string& to, bool) {
  if (::CreateHardLinkW(widen(to).c_str(), widen(from).c_str(), nullptr)) return 0;
  return errnoFromWindows(::GetLastError());
}

int renameReplacing(const std::string& from, const std::string& to) {
  if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return errnoFromWindows(::GetLastError());
}

int removeName(const std::string& path) {
  if (::DeleteFileW(widen(path).c_str())) return 0;
  return errnoFromWindows(::GetLastError());
}

int removeEmptyDirectory(const std::string& path) {
  if (::RemoveDirectoryW(widen(path).c_str())) return 0;
  return errnoFromWindows(::GetLastError());
}

int makeDirectory(const std::string& path, unsigned mode) {
  // Only a folder for the user alone (no group or other bits) gets the
  // private access list; any other inherits the access of the folder above.
  SECURITY_ATTRIBUTES attributes = privateAttributes();
  const bool private_ = (mode & 077) == 0;
  if (private_ && attributes.lpSecurityDescriptor == nullptr) return errnoFromWindows(privateSecurityError());
  if (::CreateDirectoryW(widen(path).c_str(), private_ ? &attributes : nullptr)) return 0;
  return errnoFromWindows(::GetLastError());
}

}  // namespace velnor
