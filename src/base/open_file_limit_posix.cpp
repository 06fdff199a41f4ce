/*
 * Asks getrlimit for the soft limit, the one in force now; a failed call and an unlimited process
 * both give none.
 */
#include <sys/resource.h>

#include "base/open_file_limit.h"

namespace velnor {

std::optional<std::size_t> openFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace velnor
