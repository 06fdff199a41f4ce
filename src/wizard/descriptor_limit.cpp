#include "wizard/descriptor_limit.h"

#include <sys/resource.h>

#include <climits>

namespace velnor {

void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  rlim_t wanted = limit.rlim_max;
#ifdef __APPLE__
  // macOS reports an unlimited hard limit but refuses a soft one above OPEN_MAX.
  if (wanted == RLIM_INFINITY || wanted > OPEN_MAX) wanted = OPEN_MAX;
  if (wanted <= limit.rlim_cur) return;
#endif
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace velnor
