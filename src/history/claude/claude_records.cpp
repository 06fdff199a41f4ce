#include "history/claude/claude_records.h"

#include <algorithm>

#include "base/directory_listing.h"
#include "base/fs.h"
#include "base/path.h"
#include "history/claude/claude_names.h"

namespace velnor {

namespace {

// The directories of `dir` named by UUIDs; none when it cannot be listed.
std::vector<std::string> uuidDirectories(const std::string& dir) {
  std::vector<std::string> names;
  auto entries = listDirectory(dir);
  if (!entries.ok()) return names;
  for (const DirectoryEntry& entry : *entries) {
    if (entry.kind == EntryKind::Directory && isUUID(entry.name)) names.push_back(entry.name);
  }
  return names;
}

}  // namespace

Result<std::vector<ClaudeSessionRecord>> officialClaudeRecords(const std::string& sessionsDir) {
  // A link in the place of the session directory is not followed, as no link
  // below it is.
  if (Result<FileInfo> info = lstatPath(sessionsDir); info.ok() && info->isLink) {
    return std::vector<ClaudeSessionRecord>{};
  }
  auto accounts = listDirectory(sessionsDir);
  if (!accounts.ok()) {
    if (accounts.error().is(errNotExist)) return std::vector<ClaudeSessionRecord>{};
    return accounts.error();
  }
  std::vector<ClaudeSessionRecord> records;
  for (const DirectoryEntry& account : *accounts) {
    if (account.kind != EntryKind::Directory || !isUUID(account.name)) continue;
    const std::string accountDir = joinPath({sessionsDir, account.name});
    for (const std::string& org : uuidDirectories(accountDir)) {
      const std::string orgDir = joinPath({accountDir, org});
      auto files = listDirectory(orgDir);
      if (!files.ok()) continue;
      for (const DirectoryEntry& file : *files) {
        if (file.kind != EntryKind::Regular || !isClaudeRecordName(file.name)) continue;
        std::string path = joinPath({orgDir, file.name});
        Result<FileInfo> info = lstatPath(path);
        if (!info.ok()) continue;
        records.push_back({std::move(path), account.name, org, info->modifiedNs / 1'000'000});
      }
    }
  }
  std::sort(records.begin(), records.end(),
            [](const ClaudeSessionRecord& a, const ClaudeSessionRecord& b) { return a.lastAt > b.lastAt; });
  return records;
}

}  // namespace velnor
