// Windows: the file is opened as itself (a reparse point in its place is
// opened, not followed, and refused), and taken only when it is a file on a
// disk, never a pipe or a device.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "base/file_faults.h"
#include "base/fs.h"
#include "base/regular_file.h"
#include "base/win32.h"

namespace velnor {

Result<RegularFile> RegularFile::open(const std::string& path, RegularFileAccess access) {
  DWORD rights = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (access == RegularFileAccess::append) {
    if (int injected = injectedFailure(FileStep::Create, path)) return systemError("open", path, injected);
    // Writes go to the end of the file, whatever another writer did meanwhile.
    rights = GENERIC_READ | FILE_APPEND_DATA;
    disposition = OPEN_ALWAYS;
    attributes.lpSecurityDescriptor = privateSecurityDescriptor();
    if (attributes.lpSecurityDescriptor == nullptr) return windowsError("open", path, privateSecurityError());
  }
  SystemHandle handle(::CreateFileW(widen(path).c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &attributes, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  auto notRegular = [&path] { return Error(errNotRegularFile, "open " + path + ": not a regular file"); };
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    // A folder cannot be opened as a file at all.
    const DWORD found = ::GetFileAttributesW(widen(path).c_str());
    if (error == ERROR_ACCESS_DENIED && found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return notRegular();
    }
    return windowsError("open", path, error);
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle.get(), &data)) return windowsError("fstat", path, ::GetLastError());
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      ::GetFileType(handle.get()) != FILE_TYPE_DISK) {
    return notRegular();
  }
  const auto size =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  const int fd = descriptorFor(handle.release(), access == RegularFileAccess::read);
  if (fd < 0) return systemError("open", path, EMFILE);
  return RegularFile(FileDescriptor(fd), path, size);
}

Result<std::size_t> RegularFile::read(char* buffer, std::size_t size) {
  return readChunk(file_.get(), buffer, size, path_);
}

Result<std::string> RegularFile::readRest(std::size_t limit) {
  return readAll(file_.get(), limit, path_, static_cast<std::size_t>(std::max<std::int64_t>(size_, 0)));
}

Result<std::optional<char>> RegularFile::lastByte() {
  HANDLE handle = descriptorHandle(file_.get());
  LARGE_INTEGER size{};
  if (handle == nullptr || !::GetFileSizeEx(handle, &size)) return windowsError("fstat", path_, ::GetLastError());
  if (size.QuadPart == 0) return std::optional<char>();
  // A read at an offset moves the file's position too: it is put back after.
  LARGE_INTEGER position{};
  const LARGE_INTEGER here{};
  if (!::SetFilePointerEx(handle, here, &position, FILE_CURRENT)) return windowsError("seek", path_, ::GetLastError());
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
  char last = 0;
  DWORD n = 0;
  const BOOL read = ::ReadFile(handle, &last, 1, &n, &at);
  const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
  ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  if (!read) {
    if (error == ERROR_HANDLE_EOF) return std::optional<char>();  // cut short meanwhile
    return windowsError("read", path_, error);
  }
  if (n == 0) return std::optional<char>();
  return std::optional<char>(last);
}

Status RegularFile::append(std::string_view bytes) {
  if (int injected = injectedFailure(FileStep::Write, path_)) return systemError("write", path_, injected);
  return writeAll(file_.get(), bytes, path_);
}

Status RegularFile::close() { return file_.close(path_); }

}  // namespace velnor
