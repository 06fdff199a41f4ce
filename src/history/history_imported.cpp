#include "history/history_imported.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_faults.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/system_error.h"
#include "history/history_read.h"

namespace velnor {

Result<ImportedHistoryIds> ImportedHistoryIds::open(std::string path) {
  ImportedHistoryIds ids(std::move(path));
  Result<std::string> text = readHistoryFile(ids.path_, kFileLimit);
  if (!text.ok()) {
    if (text.error().is(errNotExist)) return ids;
    return text.error();
  }
  if (static_cast<std::int64_t>(text->size()) > kFileLimit) {
    return Error(ids.path_ + ": larger than " + std::to_string(kFileLimit / (std::int64_t{1024} * 1024)) + " MiB");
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
  if (!out_.valid()) {
    if (Status s = makeDirs(dirName(path_), 0700); !s.ok()) return s;
    if (int injected = injectedFailure(FileStep::Create, path_)) return systemError("open", path_, injected);
    Result<FileDescriptor> out = openRegularHistoryFile(path_, O_WRONLY | O_APPEND | O_CREAT);
    if (!out.ok()) return out.error();
    out_ = std::move(*out);
  }
  // One write per id: a crash leaves whole lines and at most one cut-off line
  // at the end, which reads as no id.
  std::string line;
  if (needsLineFeed_) line += '\n';
  line.append(id);
  line += '\n';
  if (int injected = injectedFailure(FileStep::Write, path_)) return systemError("write", path_, injected);
  if (Status s = writeAll(out_.get(), line, path_); !s.ok()) {
    // What was written may end inside a line: the next append starts afresh.
    needsLineFeed_ = true;
    return s;
  }
  needsLineFeed_ = false;
  ids_.emplace(id);
  return {};
}

Status ImportedHistoryIds::forgetAll() {
  out_ = FileDescriptor();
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
