#include "history/claude/claude_transcripts.h"

#include "base/directory_listing.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/utf8.h"

namespace velnor {

namespace {

bool isRegularFile(const std::string& path) {
  Result<std::optional<FileInfo>> info = lstatIfPresent(path);
  return info.ok() && *info && (*info)->isRegular;
}

// A directory itself, not a symbolic link to one.
bool isDirectory(const std::string& path) {
  Result<std::optional<FileInfo>> info = lstatIfPresent(path);
  return info.ok() && *info && (*info)->isDir;
}

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string claudeProjectDir(std::string_view cwd) {
  std::string out;
  out.reserve(cwd.size());
  while (!cwd.empty()) {
    if (isAsciiAlphanumeric(cwd.front())) {
      out += cwd.front();
      cwd.remove_prefix(1);
      continue;
    }
    auto c = decodeUtf8(cwd);
    out += '-';
    cwd.remove_prefix(c ? c->length : 1);
  }
  return out;
}

std::optional<std::string> ClaudeTranscriptFinder::transcriptIn(const std::string& project,
                                                                const std::string& file) const {
  // No link is followed below the official data's own directory: neither a
  // project directory nor the transcript may be one.
  if (!isDirectory(joinPath({projectsDir_, project}))) return std::nullopt;
  std::string path = joinPath({projectsDir_, project, file});
  if (!isRegularFile(path)) return std::nullopt;
  return path;
}

std::optional<std::string> ClaudeTranscriptFinder::find(std::string_view cwd, std::string_view id) {
  // A link in the place of the projects directory is not followed either.
  if (!isDirectory(projectsDir_)) return std::nullopt;
  const std::string file = std::string(id) + ".jsonl";
  if (auto first = transcriptIn(claudeProjectDir(cwd), file)) return first;
  scan();
  auto holder = firstHolder_.find(file);
  // A project directory that could not be listed may still hold the file; it
  // is asked directly when it comes before the holder found by the scan.
  for (const std::string& project : unlisted_) {
    if (holder != firstHolder_.end() && project > holder->second) break;
    if (auto path = transcriptIn(project, file)) return path;
  }
  if (holder == firstHolder_.end()) return std::nullopt;
  // Checked again: the file may have gone since the scan.
  return transcriptIn(holder->second, file);
}

void ClaudeTranscriptFinder::scan() {
  // Made once, then only read: the threads that find transcripts share it.
  std::call_once(scanned_, [this] { scanProjects(); });
}

void ClaudeTranscriptFinder::scanProjects() {
  auto projects = listDirectory(projectsDir_);
  if (!projects.ok()) return;
  for (const DirectoryEntry& project : *projects) {
    if (project.kind != EntryKind::Directory) continue;
    auto files = listDirectory(joinPath({projectsDir_, project.name}));
    if (!files.ok()) {
      unlisted_.push_back(project.name);
      continue;
    }
    for (const DirectoryEntry& file : *files) {
      if (file.kind == EntryKind::Regular) firstHolder_.try_emplace(file.name, project.name);
    }
  }
}

}  // namespace velnor
