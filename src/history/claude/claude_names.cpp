#include "history/claude/claude_names.h"

#include "base/hex.h"

namespace velnor {

bool isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The groups 8-4-4-4-12 put the hyphens at 8, 8+1+4 = 13, 18 and 23.
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace ? text[i] != '-' : !isHexDigit(text[i])) return false;
  }
  return true;
}

bool isClaudeRecordName(std::string_view name) {
  constexpr std::string_view kPrefix = "local_";
  constexpr std::string_view kSuffix = ".json";
  // 6 + 36 + 5 = 47 characters; checking this first keeps the substr calls below in range.
  if (name.size() != kPrefix.size() + 36 + kSuffix.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  for (char c : name.substr(kPrefix.size(), 36)) {
    if (!isHexDigit(c) && c != '-') return false;
  }
  return true;
}

}  // namespace velnor
