// Windows: file status, the private access list in place of permission bits,
// and the reading of a regular file, on the wide-character file API.
#include <windows.h>

#include <aclapi.h>

#include <cerrno>

#include "base/file_descriptor.h"
#include "base/file_faults.h"
#include "base/fs.h"
#include "base/win32.h"

namespace velnor {

namespace {

// Windows file times count 100 ns from 1601; the program's from 1970.
constexpr std::int64_t kEpochDifference = 116444736000000000;

// Opens `path` (a file or a folder, links followed) for reading its status
// and access list.
SystemHandle openForStatus(const std::string& path) {
  return SystemHandle(::CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::int64_t nanosecondsOf(const FILETIME& time) {
  const auto ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - kEpochDifference) * 100;
}

// True when `path` itself is a reparse point that names another file (a
// symbolic link, a junction); others (such as a cloud placeholder) are the
// file itself.
bool isNameSurrogate(const std::string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(widen(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0);
}

Result<FileInfo> statusOf(const std::string& path, bool follow, std::string_view op) {
  FileInfo info;
  if (!follow) {
    // The attributes of the name itself: a link is not followed here.
    WIN32_FILE_ATTRIBUTE_DATA own{};
    if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &own)) {
      return windowsError(op, path, ::GetLastError());
    }
    if ((own.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isNameSurrogate(path)) {
      info.isLink = true;
      info.mode = 0777;
      info.modifiedNs = nanosecondsOf(own.ftLastWriteTime);
      return info;
    }
  }
  SystemHandle handle = openForStatus(path);
  if (!handle.valid()) return windowsError(op, path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle.get(), &data)) return windowsError(op, path, ::GetLastError());
  info.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.isRegular = !info.isDir && ::GetFileType(handle.get()) == FILE_TYPE_DISK;
  const bool private_ = handleIsPrivate(handle.get());
  if (info.isDir) {
    info.mode = private_ ? 0700 : 0777;
  } else {
    info.mode = private_ ? 0600 : 0666;
  }
  info.device = data.dwVolumeSerialNumber;
  info.inode = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  info.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  info.modifiedNs = nanosecondsOf(data.ftLastWriteTime);
  return info;
}

}  // namespace

Result<std::string> readFileUpTo(const std::string& path, std::size_t limit) {
  SystemHandle handle(::CreateFileW(widen(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    // A folder cannot be opened as a file at all.
    if (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES &&
        (::GetFileAttributesW(widen(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Error("read " + path + ": not a regular file");
    }
    return windowsError("open", path, error);
  }
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return Error("read " + path + ": not a regular file");
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.get(), &size)) return windowsError("stat", path, ::GetLastError());
  FileDescriptor fd(descriptorFor(handle.release(), true));
  if (!fd.valid()) return systemError("open", path, EMFILE);
  return readAll(fd.get(), limit, path, static_cast<std::size_t>(size.QuadPart));
}

Status changeMode(const std::string& path, mode_t mode) {
  if ((mode & 077) != 0) return systemError("chmod", path, EOPNOTSUPP);
  void* descriptor = privateSecurityDescriptor();
  if (descriptor == nullptr) return windowsError("chmod", path, privateSecurityError());
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
    return windowsError("chmod", path, ::GetLastError());
  }
  std::wstring wide = widen(path);
  const DWORD result = ::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, dacl, nullptr);
  if (result != ERROR_SUCCESS) return windowsError("chmod", path, result);
  return {};
}

Result<FileInfo> lstatPath(const std::string& path) { return statusOf(path, false, "lstat"); }

Result<std::optional<FileInfo>> lstatIfPresent(const std::string& path) {
  if (::GetFileAttributesW(widen(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<FileInfo>();
  }
  Result<FileInfo> info = lstatPath(path);
  if (!info) return info.error();
  return std::optional<FileInfo>(*info);
}

Result<FileInfo> statPath(const std::string& path) { return statusOf(path, true, "stat"); }

bool isPipeOrSocket(int fd) {
  void* handle = descriptorHandle(fd);
  return handle != nullptr && ::GetFileType(handle) == FILE_TYPE_PIPE;
}

// Only an administrator may flush a whole volume, and a folder itself holds
// nothing to flush: its renames are written through.
Status syncFileSystemAt(const std::string& dir) {
  if (int injected = injectedFailure(FileStep::Sync, dir)) return systemError("syncfs", dir, injected);
  return {};
}

Status syncDirectory(const std::string& dir) {
  traceFileStep(FileStep::Sync, dir);
  return {};
}

}  // namespace velnor
