#pragma once
// The rollout files of the official Codex home, indexed by the thread id in
// their names.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velnor {

// Thread id in lower case -> its rollout files, relative to the official home,
// as the walk of "sessions" and then "archived_sessions" met them.
using CodexRolloutIndex = std::map<std::string, std::vector<std::string>>;

// Walks the two rollout trees of the official home (links not followed, a
// missing tree passed over) and indexes every regular file named like a
// rollout transcript by the thread id in its name.
Result<CodexRolloutIndex> codexRolloutFiles(const std::string& officialHome);

// The thread id in a rollout file's name, when the whole name matches
// "^rollout-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-([0-9a-fA-F-]{36})(?:_[0-9a-fA-F-]{36})?\.jsonl$"
// (\d an ASCII digit): the first 36-character id.
std::optional<std::string> codexRolloutThreadId(std::string_view name);

}  // namespace velnor
