#pragma once
// Finding a client's executable on the search path.

#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// Searches the directories of `searchPath` (a PATH value, entries separated by
// ":"; an empty entry means the current directory) in order for an entry named
// exactly `name` that is not a directory and that the user may execute (following
// symbolic links). Returns the path of the first such entry. When that first match
// lies in a relative directory entry (".", an empty entry, "bin"), the lookup fails
// as if nothing had been found: a client is never started from wherever the user
// happens to stand. `name` must be a plain file name without "/".
std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath);

}  // namespace velnor
