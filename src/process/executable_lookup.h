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
//
// On Windows (executable_lookup_windows.cpp) the entries are separated by ";"
// (an entry may stand in double quotes), and in each directory the names tried
// are `name` followed by each extension of PATHEXT in its order (".COM;.EXE;
// .BAT;.CMD" when PATHEXT is unset), as the command interpreter tries them: npm
// puts `claude.cmd` beside a native `claude.exe`. A relative entry is one
// without a drive and its root ("bin", "\bin", "C:bin").
std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath);

}  // namespace velnor
