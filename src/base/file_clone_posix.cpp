#include "base/file_clone.h"

namespace velnor {

// No clone by name here: the byte copy asks the kernel for copy_file_range,
// which shares blocks where the file system can (Btrfs, XFS).
std::optional<Result<bool>> cloneFileIfAbsent(int, const std::string&, std::string_view) { return std::nullopt; }

}  // namespace velnor
