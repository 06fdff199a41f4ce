#pragma once
// The build's fixed settings (chosen with CMake cache variables). Nothing here is
// read from the environment: the shipped binary talks only to the service it was
// built for.

#include <array>
#include <string_view>

namespace velnor {

// The service's candidate base addresses, HTTPS origins without a path, in the
// order they are tried. The first is the default.
const std::array<std::string_view, 3>& baseCandidates();

// The three-character key prefix, e.g. "vn-".
std::string_view keyPrefix();

// Certificate authority file for the service connection; empty means the system's
// trust store. Only test builds set it.
std::string_view caBundle();

// Absolute path of the macOS command that opens applications.
std::string_view openCommand();

// Whether this build offers Claude Desktop and Codex Desktop, macOS applications:
// their prepare and open actions and the setup page's desktop section. True on
// macOS, and in builds that name the open command themselves (the test builds'
// recording stand-in for it).
bool desktopAppsAvailable();

// The system the program was built for, in lower case: "darwin", "linux".
std::string_view systemName();

// Name of the program, looked up on PATH, that opens an address in the browser.
std::string_view browserCommand();

// The libcurl shared library that network commands load on first use.
std::string_view curlLibrary();

// The SQLite shared library that the history import loads on first use.
std::string_view sqliteLibrary();

// The program's version, printed by `velnor version`.
std::string_view programVersion();

}  // namespace velnor
