#pragma once
// A whole directory tree as data, to check that nothing in it changed.

#include <map>
#include <string>

namespace velnor::support {

// Every entry below `root` (the root itself excluded), by its path relative to
// `root`, described with its kind, permission bits, and its content for a file
// or its target for a symbolic link. Links are not followed. Empty when the
// root is missing.
std::map<std::string, std::string> snapshotTree(const std::string& root);

}  // namespace velnor::support
