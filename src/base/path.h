#pragma once
// Path joining and cleaning, as text. Joined paths have single separators and no
// empty, "." or ".." elements (".." removes the element before it; at the root it
// stays at the root).

#include <initializer_list>
#include <string>
#include <string_view>

namespace velnor {

// Joins the non-empty elements with "/" and cleans the result.
std::string joinPath(std::initializer_list<std::string_view> elements);

// The cleaned form of `path`; "." for an empty path.
std::string cleanPath(std::string_view path);

// Everything before the last element ("." when there is no directory part).
std::string dirName(std::string_view path);

// The last element.
std::string baseName(std::string_view path);

}  // namespace velnor
