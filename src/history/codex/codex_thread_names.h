#pragma once
// The thread-name index of a Codex home, "session_index.jsonl": one JSON object
// per line, whose "id" names the thread the line belongs to.

#include <string>
#include <vector>

#include "base/error.h"

namespace velnor {

// The longest line read from the index, its line feed included: 1 MiB.
inline constexpr std::size_t kCodexThreadNameLineLimit = 1 << 20;

// Appends to the isolated index every official line whose id (compared in
// lower case) is one of `importedIds`, in official order, with a line feed
// after each and any carriage return that ended the line dropped. Nothing is
// written when no line is kept or reading fails (a line longer than the limit
// fails); a missing official index is no error. Lines already in the isolated
// index are not looked at.
Status copyCodexThreadNames(const std::string& officialHome, const std::string& isolatedHome,
                            const std::vector<std::string>& importedIds);

}  // namespace velnor
