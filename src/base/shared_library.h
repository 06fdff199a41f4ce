#pragma once
// Shared libraries loaded at run time rather than at start, for the ones that
// only some commands need (libcurl, SQLite): a command that never uses them
// maps nothing more than before. A loaded library stays until the process ends.

#include <string>

namespace velnor {

// Loads `name` with every symbol bound now and kept private to the caller.
// Null when it cannot be loaded, with the loader's reason in `why` (empty when
// the loader gives none).
void* openSharedLibrary(const std::string& name, std::string& why);

// The address of `symbol` in `library`, or null when it is missing.
void* findSharedSymbol(void* library, const char* symbol);

// Points `slot` at the function `symbol` of `library`; false when it is missing.
template <class F>
bool resolveSymbol(void* library, const char* symbol, F& slot) {
  slot = reinterpret_cast<F>(findSharedSymbol(library, symbol));
  return slot != nullptr;
}

}  // namespace velnor
