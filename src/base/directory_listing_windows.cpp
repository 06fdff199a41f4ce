// Windows: FindFirstFileExW, whose entries carry the attributes and, for a
// reparse point, its tag.
#include <windows.h>

#include "base/directory_listing.h"
#include "base/win32.h"

namespace velnor {

namespace {

EntryKind kindOf(const WIN32_FIND_DATAW& found) {
  // The tag in dwReserved0 has a meaning only when the reparse attribute is set, hence the order
  // of the two tests. This case comes before the directory test because a link to a folder carries
  // the directory attribute too. Reparse points that name no other file fall through and are
  // classed by their attributes.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0)) {
    return EntryKind::SymbolicLink;
  }
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::Regular;
}

}  // namespace

Result<std::vector<DirectoryEntry>> readDirectoryEntries(const std::string& dir) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = widen(dir + "/*");
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return windowsError("open", dir, ::GetLastError());
  std::vector<DirectoryEntry> entries;
  DWORD error = ERROR_SUCCESS;
  // FindFirstFileExW has already filled in the first entry, so each round uses `found` before
  // asking for the next one.
  for (;;) {
    std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") entries.push_back({std::move(name), kindOf(found)});
    if (!::FindNextFileW(search, &found)) {
      // Kept at once, since FindClose may change the last error. ERROR_NO_MORE_FILES is the normal
      // end.
      error = ::GetLastError();
      break;
    }
  }
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return windowsError("readdir", dir, error);
  return entries;
}

}  // namespace velnor
