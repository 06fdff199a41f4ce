/*
 * Builds error values from errno numbers with strerror's text, marking ENOENT with errNotExist.
 */
#include "base/system_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace velnor {

Error systemError(std::string_view op, std::string_view path, int errnum) {
  std::string text(op);
  // A call without a path, such as getrandom, gives "getrandom: <reason>" with no stray space.
  if (!path.empty()) {
    text += ' ';
    text.append(path);
  }
  text += ": ";
  text += std::strerror(errnum);
  if (errnum == ENOENT) return Error(errNotExist, std::move(text));
  return Error(std::move(text));
}

Error errnoError(int errnum) {
  if (errnum == ENOENT) return Error(errNotExist, std::strerror(errnum));
  return Error(std::strerror(errnum));
}

}  // namespace velnor
