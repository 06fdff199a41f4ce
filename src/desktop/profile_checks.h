#pragma once
// Checks shared by the desktop configurations before they name the program and
// the service.

#include <string_view>

namespace velnor {

inline constexpr std::string_view kBadExecutablePath = "неверный путь к Velnor Connect";

// An executable path a configuration may name: non-empty, absolute, valid UTF-8
// and free of NUL characters.
bool validExecutablePath(std::string_view path);

// True when `base` is exactly one of the build's candidate base addresses.
bool isBaseCandidate(std::string_view base);

}  // namespace velnor
