// Windows: LoadLibraryExW. A bare name is looked for only beside the program
// and in the system folder, never in the working directory or on PATH, so a
// file someone left there cannot be loaded in its place.
#include <windows.h>

#include "base/shared_library.h"
#include "base/win32.h"

namespace velnor {

void* openSharedLibrary(const std::string& name, std::string& why) {
  const DWORD where = name.find_first_of("/\\") == std::string::npos
                          ? LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                          : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
  HMODULE library = ::LoadLibraryExW(widen(name).c_str(), nullptr, where);
  if (library == nullptr) why = windowsError("LoadLibrary", name, ::GetLastError()).text();
  return reinterpret_cast<void*>(library);
}

void* findSharedSymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace velnor
