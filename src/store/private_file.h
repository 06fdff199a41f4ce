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

// The error text for a private folder that is a symbolic link or not a folder.
inline constexpr std::string_view kFolderRefused = "папка настроек является ссылкой или не папкой";

// Makes `dir` (and missing parents) with mode 0700, and narrows an existing
// `dir` to 0700 when others could read or enter it, so that nothing another
// program writes into it is readable by anyone but the user. A symbolic link
// or a file at `dir` is refused with kFolderRefused.
Status makePrivateDir(const std::string& dir);

// writePrivate of the indented JSON form of `value` (no final line feed).
Status writeJSON(const std::string& path, const json::Value& value);

}  // namespace velnor
