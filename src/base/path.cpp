/*
 * Works on paths purely as text, split at "/", without asking the file system. cleanPath is the
 * common ground: joinPath, dirName and relativePath pass their text through it, and relativePath
 * then compares the cleaned elements one by one. safeRelative looks only at how a path begins and
 * for a NUL, so it relies on its input being clean already.
 */
#include "base/path.h"

#include <vector>

namespace velnor {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // With <= a trailing "/" yields one last empty part, which is dropped; after the last part start
  // is size + 1, which ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // nothing to keep
    } else if (part == "..") {
      // A ".." already kept cannot be cancelled by another. "a/../../b" becomes "../b", while
      // "/a/../../b" becomes "/b", because at the root the extra ".." is dropped.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out.append(parts[i]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view e : elements) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined.append(e);
  }
  if (joined.empty()) return "";
  return cleanPath(joined);
}

std::string dirName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash stays in the text so that "/x" gives "/"; without it the empty rest would clean to
  // ".".
  return cleanPath(path.substr(0, slash + 1));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  // A path of slashes alone has been trimmed to "/" and is returned as that, not as an empty name.
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

}  // namespace velnor

namespace velnor {

namespace {

std::vector<std::string_view> elementsOf(std::string_view clean) {
  std::vector<std::string_view> parts;
  // These two have no elements; split like the rest, "." would count as one and cost relativePath
  // a needless "..".
  if (clean == "." || clean == "/") return parts;
  if (!clean.empty() && clean.front() == '/') clean.remove_prefix(1);
  std::size_t start = 0;
  while (start <= clean.size()) {
    std::size_t end = clean.find('/', start);
    if (end == std::string_view::npos) end = clean.size();
    parts.push_back(clean.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::string> relativePath(std::string_view base, std::string_view target) {
  // The element lists are views into these two strings, which must therefore outlive them.
  // cleanPath never returns an empty string, so front() is valid.
  const std::string cleanBase = cleanPath(base);
  const std::string cleanTarget = cleanPath(target);
  if ((cleanBase.front() == '/') != (cleanTarget.front() == '/')) return std::nullopt;
  const auto baseParts = elementsOf(cleanBase);
  const auto targetParts = elementsOf(cleanTarget);
  std::size_t shared = 0;
  while (shared < baseParts.size() && shared < targetParts.size() && baseParts[shared] == targetParts[shared]) {
    ++shared;
  }
  std::string out;
  // From "/a/b" to "/a/c/d" one element is shared: "b" turns into "..", then "c/d" follows, giving
  // "../c/d".
  for (std::size_t i = shared; i < baseParts.size(); ++i) {
    // Going up out of an unknown parent cannot be expressed.
    if (baseParts[i] == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += "..";
  }
  for (std::size_t i = shared; i < targetParts.size(); ++i) {
    if (!out.empty()) out += '/';
    out.append(targetParts[i]);
  }
  if (out.empty()) return ".";
  return out;
}

bool safeRelative(std::string_view relative) {
  if (relative.empty() || relative == "." || relative == "..") return false;
  if (relative.front() == '/' || relative.substr(0, 3) == "../") return false;
  return relative.find('\0') == std::string_view::npos;
}

}  // namespace velnor
