#include "history/history_imported.h"

#include "base/fs.h"
#include "base/path.h"

namespace velnor {

Result<ImportedHistoryIds> ImportedHistoryIds::open(std::string path) {
  ImportedHistoryIds ids(std::move(path));
  Result<std::string> text = readRegularFile(ids.path_, kFileLimit);
  if (!text.ok()) {
    if (text.error().is(errNotExist)) return ids;
    if (text.error().is(errFileTooLarge)) {
      return Error(ids.path_ + ": larger than " + std::to_string(kFileLimit / (std::int64_t{1024} * 1024)) + " MiB");
    }
    return text.error();
  }
  std::string_view rest = *text;
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    if (end > 0) ids.ids_.emplace(rest.substr(0, end));
  }
  ids.needsLineFeed_ = !rest.empty();
  return ids;
}

Status ImportedHistoryIds::remember(std::string_view id) {
  if (id.empty() || id.find_first_of("\r\n") != std::string_view::npos) {
    return Error("an imported id must be one line of text");
  }
  if (contains(id)) return {};
  if (!out_) {
    if (Status s = makeDirs(dirName(path_), 0700); !s.ok()) return s;
    Result<RegularFile> out = RegularFile::open(path_, RegularFileAccess::append);
    if (!out.ok()) return out.error();
    out_.emplace(std::move(*out));
  }
  if (!needsLineFeed_) {
    // A failed append may or may not have written part of its line.
    Result<std::optional<char>> last = out_->lastByte();
    needsLineFeed_ = !last.ok() || (*last && **last != '\n');
  }
  // One write per id: a crash leaves whole lines and at most one cut-off line
  // at the end, which reads as no id.
  std::string line;
  if (*needsLineFeed_) line += '\n';
  line.append(id);
  line += '\n';
  if (Status s = out_->append(line); !s.ok()) {
    // What was written may end inside a line: the next append looks.
    needsLineFeed_.reset();
    return s;
  }
  needsLineFeed_ = false;
  ids_.emplace(id);
  return {};
}

Status ImportedHistoryIds::forgetAll() {
  out_.reset();
  ids_.clear();
  needsLineFeed_ = false;
  // Most often there is nothing to forget: the store is new because the
  // profile is.
  if (Result<FileInfo> there = lstatPath(path_); !there.ok() && there.error().is(errNotExist)) return {};
  if (Status s = removeFile(path_); !s.ok()) {
    if (s.error().is(errNotExist)) return {};
    return s;
  }
  return syncDirectory(dirName(path_));
}

}  // namespace velnor
