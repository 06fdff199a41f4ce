#include "history/codex/codex_rollout_index.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/directory_listing.h"
#include "base/path.h"
#include "base/system_error.h"
#include "history/codex/codex_thread_key.h"
#include "history/safe_relative.h"

namespace velnor {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdCharacter(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-'; }

bool allOf(std::string_view s, bool (*test)(char)) {
  for (char c : s) {
    if (!test(c)) return false;
  }
  return true;
}

// Adds the rollout files below `dir` (whose path relative to the official home
// is `relative`) to the index, depth first in name order.
Status indexRolloutTree(const std::string& dir, const std::string& relative, CodexRolloutIndex& index) {
  Result<std::vector<DirectoryEntry>> entries = listDirectory(dir);
  if (!entries.ok()) {
    if (entries.error().is(errNotExist)) return {};  // gone since it was seen
    return entries.error();
  }
  for (const DirectoryEntry& entry : *entries) {
    const std::string entryRelative = relative + "/" + entry.name;
    if (entry.kind == EntryKind::Directory) {
      if (Status s = indexRolloutTree(dir + "/" + entry.name, entryRelative, index); !s.ok()) return s;
      continue;
    }
    if (entry.kind != EntryKind::Regular) continue;
    std::optional<std::string> id = codexRolloutThreadId(entry.name);
    if (!id || !safeRelative(entryRelative)) continue;
    index[codexThreadKey(*id)].push_back(entryRelative);
  }
  return {};
}

}  // namespace

std::optional<std::string> codexRolloutThreadId(std::string_view name) {
  constexpr std::string_view kPrefix = "rollout-", kSuffix = ".jsonl";
  constexpr std::size_t kIdLength = 36;
  // rollout- dddd-dd-ddTdd-dd-dd- id [_ id] .jsonl
  constexpr std::string_view kStamp = "dddd-dd-ddTdd-dd-dd-";
  const std::size_t plain = kPrefix.size() + kStamp.size() + kIdLength + kSuffix.size();
  if (name.size() != plain && name.size() != plain + 1 + kIdLength) return std::nullopt;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  std::string_view stamp = name.substr(kPrefix.size(), kStamp.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    if (kStamp[i] == 'd' ? !isDigit(stamp[i]) : stamp[i] != kStamp[i]) return std::nullopt;
  }
  std::string_view id = name.substr(kPrefix.size() + kStamp.size(), kIdLength);
  if (!allOf(id, isIdCharacter)) return std::nullopt;
  if (name.size() != plain) {
    std::string_view second = name.substr(kPrefix.size() + kStamp.size() + kIdLength, 1 + kIdLength);
    if (second[0] != '_' || !allOf(second.substr(1), isIdCharacter)) return std::nullopt;
  }
  return std::string(id);
}

Result<CodexRolloutIndex> codexRolloutFiles(const std::string& officialHome) {
  CodexRolloutIndex index;
  for (const char* root : {"sessions", "archived_sessions"}) {
    const std::string path = joinPath({officialHome, root});
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return systemError("lstat", path, errno);
    }
    if (!S_ISDIR(st.st_mode)) continue;  // a link to a tree is not followed
    if (Status s = indexRolloutTree(path, root, index); !s.ok()) return s.error();
  }
  return index;
}

}  // namespace velnor
