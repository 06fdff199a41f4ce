/*
 * Judges a path by its text alone, without looking at the file system, and a base address by exact
 * comparison with the candidate list.
 */
#include "desktop/profile_checks.h"

#include <algorithm>

#include "base/settings.h"
#include "base/utf8.h"

namespace velnor {

bool validExecutablePath(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos && validUtf8(path);
}

bool isBaseCandidate(std::string_view base) {
  const auto& candidates = baseCandidates();
  return std::find(candidates.begin(), candidates.end(), base) != candidates.end();
}

}  // namespace velnor
