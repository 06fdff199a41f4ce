// Windows: LockFileEx on the whole file, exclusive, without waiting; the
// system releases it when the handle closes, also when the process is ended.
#include <windows.h>

#include <cerrno>

#include "base/fs.h"
#include "base/lock_file.h"
#include "base/path.h"
#include "base/win32.h"

namespace velnor {

namespace {

// The open lock file, or the Windows error; a name that is a link, a folder or
// anything but a file on a disk is refused (ERROR_CANT_ACCESS_FILE).
DWORD openLockFile(const std::string& path, SystemHandle& handle) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, privateSecurityDescriptor(), FALSE};
  if (attributes.lpSecurityDescriptor == nullptr) return privateSecurityError();
  handle = SystemHandle(::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return ::GetLastError();
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle.get(), &data)) return ::GetLastError();
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      ::GetFileType(handle.get()) != FILE_TYPE_DISK) {
    handle = SystemHandle();
    return ERROR_CANT_ACCESS_FILE;
  }
  return ERROR_SUCCESS;
}

}  // namespace

Result<LockFile> LockFile::open(const std::string& path) {
  SystemHandle handle;
  DWORD error = openLockFile(path, handle);
  if (error == ERROR_PATH_NOT_FOUND) {
    if (Status made = makeDirs(dirName(path), 0700); !made.ok()) return made.error();
    error = openLockFile(path, handle);
  }
  if (error != ERROR_SUCCESS) return windowsError("open", path, error);
  const int fd = descriptorFor(handle.release(), false);
  if (fd < 0) return systemError("open", path, EMFILE);
  return LockFile(FileDescriptor(fd), path);
}

Result<bool> LockFile::tryLock() {
  OVERLAPPED whole{};
  if (::LockFileEx(descriptorHandle(file_.get()), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
  return windowsError("lock", path_, error);
}

}  // namespace velnor
