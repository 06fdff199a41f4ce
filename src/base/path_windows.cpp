// Windows: an absolute path names its drive and begins at that drive's root,
// or names a network share. "/x" and "C:x" depend on the working folder.
#include "base/path.h"

namespace velnor {

namespace {

bool separator(char c) { return c == '/' || c == '\\'; }

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool absolutePath(std::string_view path) {
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2])) return true;
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

}  // namespace velnor
