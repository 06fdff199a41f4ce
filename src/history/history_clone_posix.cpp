#include "history/history_clone.h"

namespace velnor {

// No clone by name here: the byte copy asks the kernel for copy_file_range,
// which shares blocks where the file system can (Btrfs, XFS).
std::optional<Result<bool>> cloneHistoryFile(int, const std::string&) { return std::nullopt; }

}  // namespace velnor
