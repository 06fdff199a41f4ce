/*
 * Builds the map from thread id to rollout paths by walking two directory trees and testing each
 * regular file's name. The name test works on slices at fixed offsets, so the total length is
 * settled first and the later slices cannot run past the end. Names that fail the test are skipped
 * without ending the walk.
 */
#include "history/codex/codex_rollout_index.h"

#include "base/hex.h"
#include "base/path.h"
#include "base/tree_walk.h"
#include "history/codex/codex_thread_key.h"

namespace velnor {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdCharacter(char c) { return isHexDigit(c) || c == '-'; }

bool allOf(std::string_view s, bool (*test)(char)) {
  for (char c : s) {
    if (!test(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> codexRolloutThreadId(std::string_view name) {
  constexpr std::string_view kPrefix = "rollout-", kSuffix = ".jsonl";
  constexpr std::size_t kIdLength = 36;
  // rollout- dddd-dd-ddTdd-dd-dd- id [_ id] .jsonl
  constexpr std::string_view kStamp = "dddd-dd-ddTdd-dd-dd-";
  // 8 + 20 + 36 + 6 = 70 characters with one id, or 107 with an underscore and a second id.
  const std::size_t plain = kPrefix.size() + kStamp.size() + kIdLength + kSuffix.size();
  if (name.size() != plain && name.size() != plain + 1 + kIdLength) return std::nullopt;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  std::string_view stamp = name.substr(kPrefix.size(), kStamp.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    // In kStamp a 'd' stands for one digit, and any other character must match itself.
    if (kStamp[i] == 'd' ? !isDigit(stamp[i]) : stamp[i] != kStamp[i]) return std::nullopt;
  }
  std::string_view id = name.substr(kPrefix.size() + kStamp.size(), kIdLength);
  if (!allOf(id, isIdCharacter)) return std::nullopt;
  if (name.size() != plain) {
    // The second id is checked but not returned: the file is indexed under the first.
    std::string_view second = name.substr(kPrefix.size() + kStamp.size() + kIdLength, 1 + kIdLength);
    if (second[0] != '_' || !allOf(second.substr(1), isIdCharacter)) return std::nullopt;
  }
  return std::string(id);
}

Result<CodexRolloutIndex> codexRolloutFiles(const std::string& officialHome) {
  CodexRolloutIndex index;
  for (const std::string root : {"sessions", "archived_sessions"}) {
    // A directory gone since it was seen is passed over.
    Status walked = walkTree(joinPath({officialHome, root}),
                             [&](const TreeEntry& entry) -> Status {
                               if (entry.kind != EntryKind::Regular) return {};
                               const std::string relative = root + "/" + entry.relative;
                               std::optional<std::string> id = codexRolloutThreadId(baseName(entry.path));
                               // Paths are appended, so a thread with files in both trees lists
                               // those under "sessions" first.
                               if (id && safeRelative(relative)) index[codexThreadKey(*id)].push_back(relative);
                               return {};
                             },
                             {.passOverVanished = true});
    // A failed walk gives up the partial index, since a thread missing from it would look like one
    // without rollouts.
    if (!walked.ok()) return walked.error();
  }
  return index;
}

}  // namespace velnor
