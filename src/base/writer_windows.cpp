// Windows: the descriptor writer. A console takes characters, through the
// wide-character console call, so that UTF-8 text shows as itself whatever
// the console's code page; a pipe or a file takes the UTF-8 bytes. Pipes on
// Windows block, so a reader behind is waited for by the system itself.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "base/file_calls.h"
#include "base/system_error.h"
#include "base/win32.h"
#include "base/writer.h"

namespace velnor {

namespace {

Error writeFailed(int errnum) { return Error::wrap(std::string(kOutputWriteFailed), errnoError(errnum)); }

// At most this many UTF-16 units per console call.
constexpr std::size_t kConsoleChunk = 8192;

Status writeConsole(HANDLE console, std::string_view text) {
  const std::wstring wide = widen(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    std::size_t count = std::min(kConsoleChunk, wide.size() - done);
    // A surrogate pair is never split between two calls.
    if (done + count < wide.size() && IS_HIGH_SURROGATE(wide[done + count - 1])) --count;
    DWORD written = 0;
    if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(count), &written, nullptr)) {
      return writeFailed(errnoFromWindows(::GetLastError()));
    }
    if (written == 0) return writeFailed(EIO);
    done += written;
  }
  return {};
}

}  // namespace

Status DescriptorWriter::write(std::string_view text) {
  void* handle = descriptorHandle(fd_);
  if (handle == nullptr) return writeFailed(EBADF);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return writeConsole(handle, text);
  while (!text.empty()) {
    std::size_t put = 0;
    if (int failure = writeDescriptor(fd_, text.data(), text.size(), put)) return writeFailed(failure);
    text.remove_prefix(put);
  }
  return {};
}

}  // namespace velnor
