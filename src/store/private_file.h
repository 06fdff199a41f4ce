#pragma once
// The one way the program writes its files: atomically and owner-only.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace velnor {

// The error text for a target that is a symbolic link.
inline constexpr std::string_view kLinkRefused = "файл настроек является ссылкой";

// Writes `bytes` as the whole new content of `path`: parents made 0700, a
// symbolic link at `path` refused, the bytes written to an exclusive temporary
// ".velnor-<n>" in the same directory (mode 0600), flushed to stable storage and
// renamed over `path`; the directory is flushed after the rename. Readers see the
// old or the new content, never a mix, and after a power cut the file holds one
// of them, never nothing; no temporary file is left behind on any way out.
Status writePrivate(const std::string& path, std::string_view bytes);

// writePrivate of the indented JSON form of `value` (no final line feed).
Status writeJSON(const std::string& path, const json::Value& value);

}  // namespace velnor
