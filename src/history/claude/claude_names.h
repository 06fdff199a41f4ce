#pragma once
// The names the Claude session import recognises.

#include <string_view>

namespace velnor {

// A hyphenated UUID: 8-4-4-4-12 hexadecimal digits of either case, nothing
// before or after.
bool isUUID(std::string_view text);

// A session record file name: "local_", 36 characters each a hexadecimal digit
// of either case or a hyphen (in any arrangement), then ".json".
bool isClaudeRecordName(std::string_view name);

}  // namespace velnor
