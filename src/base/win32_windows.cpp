// Windows: the helpers of base/win32.h.
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/system_error.h"
#include "base/win32.h"

namespace velnor {

std::wstring widen(std::string_view text) {
  // The conversion call treats a length of zero as an error, so empty text is answered before it.
  if (text.empty()) return {};
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminator is expected or counted, and a zero byte inside the text is converted like any
  // other.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // Measured first because the sizes differ: the one UTF-16 unit of U+00E9 takes two bytes, and a
  // surrogate pair, two units, takes four.
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Several codes fold into one errno, so a caller cannot tell them apart afterwards: a file held
// open by another process (sharing violation) and a refused permission both arrive as EACCES. A
// code without a case becomes EIO.
int errnoFromWindows(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BAD_EXE_FORMAT:
      return ENOEXEC;
    default:
      return EIO;
  }
}

Error windowsError(std::string_view op, std::string_view path, unsigned long code) {
  return systemError(op, path, errnoFromWindows(code));
}

SystemHandle::~SystemHandle() {
  if (valid()) ::CloseHandle(handle_);
}

SystemHandle& SystemHandle::operator=(SystemHandle&& other) noexcept {
  // Without this test, moving a handle onto itself would close it and then store the closed value
  // again.
  if (this != &other) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void* descriptorHandle(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  // The runtime gives -1 for a bad descriptor and -2 for a standard stream with nothing attached;
  // both become null. A handle that is returned still belongs to the descriptor, so the caller
  // must not close it.
  if (handle == -1 || handle == -2) return nullptr;
  return reinterpret_cast<void*>(handle);  // NOLINT(performance-no-int-to-ptr): the runtime hands a HANDLE so
}

int descriptorFor(void* handle, bool readOnly) {
  // Binary mode keeps the runtime from translating line ends. The handle passes out of the
  // caller's hands whatever the outcome: the new descriptor owns it, or the next line closes it.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), (readOnly ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

namespace {

// For memory the security calls allocate with LocalAlloc, which must go back through LocalFree and
// not delete.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The current user's identity (SID), copied out of the process token.
struct UserIdentity {
  std::vector<unsigned char> sid;
  unsigned long error = 0;
};

// Worked out on the first call and kept for the life of the process, failure included: a later
// call does not try again. An empty sid marks failure, with the reason in error.
const UserIdentity& currentUser() {
  static const UserIdentity user = [] {
    UserIdentity found;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      found.error = ::GetLastError();
      return found;
    }
    // The call without a buffer is expected to fail; it is made for the size it leaves here. If
    // that stays zero, the last error is still the one from this call.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      // Read before CloseHandle, which could replace the thread's last error.
      found.error = ::GetLastError();
    } else {
      // This pointer leads into buffer, which is gone when the lambda returns, hence the copy into
      // found.sid.
      PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
      const DWORD length = ::GetLengthSid(sid);
      found.sid.resize(length);
      ::CopySid(length, found.sid.data(), sid);
    }
    ::CloseHandle(token);
    return found;
  }();
  return user;
}

struct PrivateDescriptor {
  std::unique_ptr<void, LocalFreer> descriptor;
  unsigned long error = 0;
};

// Describes the access list as text and lets the system parse it: a user whose SID reads
// S-1-5-21-1-2-3-1001 gives D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001). The result, or the error that
// prevented it, is kept from the first call on.
const PrivateDescriptor& privateDescriptor() {
  static const PrivateDescriptor made = [] {
    PrivateDescriptor out;
    const UserIdentity& user = currentUser();
    if (user.sid.empty()) {
      out.error = user.error;
      return out;
    }
    LPWSTR sidText = nullptr;
    // The cast is needed because the call takes a non-const pointer, though it only reads the SID.
    if (!::ConvertSidToStringSidW(const_cast<unsigned char*>(user.sid.data()), &sidText)) {
      out.error = ::GetLastError();
      return out;
    }
    // Protected (P): nothing is inherited from the folder above. One entry: all
    // access for the user, inherited by what is made inside a folder (OICI).
    const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sidText + L")";
    ::LocalFree(sidText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      out.error = ::GetLastError();
      return out;
    }
    out.descriptor.reset(descriptor);
    return out;
  }();
  return made;
}

}  // namespace

// The descriptor stays owned by the static object behind it, so callers must not free it.
void* privateSecurityDescriptor() { return privateDescriptor().descriptor.get(); }

unsigned long privateSecurityError() { return privateDescriptor().error; }

// Answers false whenever something cannot be read, so true means the whole list was checked.
bool handleIsPrivate(void* handle) {
  const UserIdentity& user = currentUser();
  if (user.sid.empty()) return false;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // The list at dacl lies inside this one allocation, so owned has to live until the loop below is
  // done.
  std::unique_ptr<void, LocalFreer> owned(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // No access list at all lets everyone in.
  if (dacl == nullptr || !::GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      (control & SE_DACL_PROTECTED) == 0) {
    return false;
  }
  // A list with no entries passes, since it grants access to nobody.
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    // Another kind of entry, a denying one included, has no place in the list made above, and the
    // cast below holds for this type alone.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // SidStart is the first part of a SID stored in place at the end of the entry, so its address
    // serves as the SID pointer.
    if (!::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), const_cast<unsigned char*>(user.sid.data()))) {
      return false;
    }
  }
  return true;
}

}  // namespace velnor
