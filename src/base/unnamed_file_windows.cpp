// Windows has no files without a name that a hard link can publish later:
// every new file gets a temporary one.
#include <cerrno>

#include "base/unnamed_file.h"

namespace velnor {

int openUnnamedFile(const std::string&, FileDescriptor&, std::string&) { return EOPNOTSUPP; }

}  // namespace velnor
