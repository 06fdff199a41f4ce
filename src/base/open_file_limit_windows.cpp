// Windows counts open handles against no limit a process sets or reaches in
// practice: there is none to report.
#include "base/open_file_limit.h"

namespace velnor {

std::optional<std::size_t> openFileLimit() { return std::nullopt; }

}  // namespace velnor
