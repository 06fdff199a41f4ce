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

// Whether `path` names a place without a working folder: it begins with "/"
// on POSIX; on Windows with a drive and a separator ("C:/", "C:\") or two
// separators (a network share) (path_posix.cpp, path_windows.cpp).
bool absolutePath(std::string_view path);

}  // namespace velnor

#include <optional>

namespace velnor {

// `target` relative to `base`, worked out on the text alone: both are cleaned,
// their shared leading elements dropped, and one ".." put for each element of
// `base` that is left. "." when they are the same. Nothing when one is absolute
// and the other is not, or when `base` keeps ".." elements that `target` does
// not share.
std::optional<std::string> relativePath(std::string_view base, std::string_view target);

// Whether `relative`, a lexically clean relative path (as `relativePath`
// gives), names a place inside the directory it is joined to: false for the
// empty path, ".", "..", anything beginning with "../" or "/", and any path
// holding a NUL byte.
bool safeRelative(std::string_view relative);

}  // namespace velnor
