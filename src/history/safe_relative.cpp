/*
 * Judges the text alone and looks for ".." only at the front, so the path must arrive already
 * cleaned.
 */
#include "history/safe_relative.h"

namespace velnor {

bool safeRelative(std::string_view relative) {
  if (relative.empty() || relative == "." || relative == "..") return false;
  if (relative.front() == '/' || relative.substr(0, 3) == "../") return false;
  return relative.find('\0') == std::string_view::npos;
}

}  // namespace velnor
