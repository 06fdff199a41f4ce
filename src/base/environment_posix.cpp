// POSIX: the environment is `environ`; HOME names the home folder.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/environment.h"
#include "base/system_error.h"

extern char** environ;  // NOLINT: the platform's own name

namespace velnor {

std::optional<std::string> environmentVariable(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, so the name is copied
  // first.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> environmentEntries() {
  std::vector<std::string> out;
  // The array ends with a null pointer; `environ` itself may also be null, which gives an empty
  // list.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

bool environmentNamesIgnoreCase() { return false; }

Result<std::string> workingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return systemError("getwd", "", errno);
    // ERANGE means only that the path did not fit: a buffer of 4096 bytes grows to 8192 and getcwd
    // is asked again.
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::optional<std::string> homeDirectory() {
  std::optional<std::string> home = environmentVariable("HOME");
  // An empty HOME counts as unset.
  if (!home || home->empty()) return std::nullopt;
  return home;
}

}  // namespace velnor
