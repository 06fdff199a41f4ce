// POSIX: an absolute path begins at the root.
#include "base/path.h"

namespace velnor {

bool absolutePath(std::string_view path) { return path.starts_with('/'); }

}  // namespace velnor
