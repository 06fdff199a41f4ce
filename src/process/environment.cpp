/*
 * Copies what it reads from the process environment into strings the caller owns, so later changes
 * to the environment leave them untouched.
 */
#include "process/environment.h"

#include <cstdlib>

extern char** environ;  // NOLINT: the platform's own name

namespace velnor {

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

std::string searchPath() {
  const char* value = std::getenv("PATH");
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace velnor
