// macOS: the modification time is st_mtimespec.
#include "base/file_time.h"

namespace velnor {

std::int64_t modificationTimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
}

}  // namespace velnor
