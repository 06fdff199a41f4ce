#pragma once
// What the Windows twins of base and process (*_windows.cpp) share: UTF-8 and
// UTF-16 text, Windows errors as the errno values the rest of the program
// speaks, the handle behind a descriptor, and the access list that makes a
// file or folder private. Included by *_windows.cpp files alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace velnor {

// UTF-16 for the wide-character system calls; invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view text);
// UTF-8 of system text; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// The errno value closest to a Windows error code (GetLastError), so that
// callers test one set of codes on every system: ENOENT for a missing file or
// folder, EEXIST for a taken name, EACCES for a refused access, and so on.
int errnoFromWindows(unsigned long code);

// systemError for a Windows error code.
Error windowsError(std::string_view op, std::string_view path, unsigned long code);

// An owned system handle (a HANDLE), closed when its owner goes. Both null and
// INVALID_HANDLE_VALUE mean none.
class SystemHandle {
 public:
  SystemHandle() = default;
  explicit SystemHandle(void* handle) : handle_(handle) {}
  ~SystemHandle();
  SystemHandle(SystemHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SystemHandle& operator=(SystemHandle&& other) noexcept;
  SystemHandle(const SystemHandle&) = delete;
  SystemHandle& operator=(const SystemHandle&) = delete;

  bool valid() const { return handle_ != nullptr && reinterpret_cast<std::intptr_t>(handle_) != -1; }
  void* get() const { return handle_; }
  // Gives up ownership: the caller closes the returned handle.
  void* release() { return std::exchange(handle_, nullptr); }

 private:
  void* handle_ = nullptr;
};

// The system handle behind descriptor `fd` (a HANDLE), or null.
void* descriptorHandle(int fd);

// A descriptor that owns the open system handle `handle` (closing the
// descriptor closes the handle); -1 with the handle closed when none can be made.
int descriptorFor(void* handle, bool readOnly);

// A security descriptor whose access list lets the current user alone in and
// inherits nothing from the folder above, what mode 0600 or 0700 means on
// POSIX: files and folders made with it are private. Made once; null when the
// user's identity cannot be read (then nothing is made private, and creating
// fails with that error instead).
void* privateSecurityDescriptor();
// The error of making privateSecurityDescriptor, when it is null.
unsigned long privateSecurityError();

// Whether the access list of the open `handle` is what privateSecurityDescriptor
// sets: protected from inheritance, and every entry grants the current user.
bool handleIsPrivate(void* handle);

}  // namespace velnor
