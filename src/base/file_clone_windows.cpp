// Windows clones blocks only on ReFS, by a request the program does not make:
// every copy moves the bytes (byte_copy.h).
#include "base/file_clone.h"

namespace velnor {

std::optional<Result<bool>> cloneFileIfAbsent(int, const std::string&, std::string_view) { return std::nullopt; }

}  // namespace velnor
