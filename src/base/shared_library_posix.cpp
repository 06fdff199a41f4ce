// POSIX: dlopen, every symbol bound at once and kept private to the caller.
#include "base/shared_library.h"

#include <dlfcn.h>

namespace velnor {

void* openSharedLibrary(const std::string& name, std::string& why) {
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    why = reason != nullptr ? reason : "";
  }
  return library;
}

void* findSharedSymbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

}  // namespace velnor
