#include "history/codex/codex_thread_names.h"

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "history/codex/codex_thread_key.h"

namespace velnor {

namespace {

constexpr std::string_view kIndexName = "session_index.jsonl";

// Opens the index at `path` for reading, or for appending when `append`. The
// index is refused unless it is a regular file: a link is not followed (and
// not appended through), and a pipe or a device cannot stall the open or the
// reads.
Result<RegularFile> openIndex(const std::string& path, bool append) {
  return RegularFile::open(path, append ? RegularFileAccess::append : RegularFileAccess::read);
}

void emitLine(std::string_view line, const std::function<void(std::string_view)>& onLine) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  onLine(line);
}

}  // namespace

Status readCodexNameIndex(const std::string& path, const HistoryDeadline& deadline,
                          const std::function<void(std::string_view line)>& onLine) {
  Result<RegularFile> in = openIndex(path, false);
  if (!in.ok()) return in.error();

  // A line and its line feed must fit into the limit; what is pending never
  // holds a line feed.
  std::string pending;
  std::size_t total = 0;
  char chunk[64 * 1024];
  for (;;) {
    if (Status s = deadline.check(); !s.ok()) return s;
    Result<std::size_t> n = in->read(chunk, sizeof chunk);
    if (!n.ok()) return n.error();
    if (*n == 0) break;
    total += *n;
    if (total > kReadLimit) return Error(path + ": larger than " + std::to_string(kReadLimit >> 20) + " MiB");
    std::string_view data(chunk, *n);
    for (std::size_t end; (end = data.find('\n')) != std::string_view::npos;) {
      if (pending.size() + end + 1 > kCodexThreadNameLineLimit) break;
      pending.append(data.substr(0, end));
      emitLine(pending, onLine);
      pending.clear();
      data.remove_prefix(end + 1);
    }
    pending.append(data);
    if (pending.size() + 1 > kCodexThreadNameLineLimit) return Error(path + ": line longer than 1 MiB");
  }
  if (!pending.empty()) emitLine(pending, onLine);
  return {};
}

std::optional<std::string> codexNameLineThread(std::string_view line) {
  Result<json::Value> value = json::parseExact(line);
  if (!value.ok() || !value->isObject()) return std::nullopt;
  const json::Value* id = json::member(*value, "id");
  if (id == nullptr || !id->isString()) return std::nullopt;
  return codexThreadKey(id->text());
}

Result<CodexThreadNames> CodexThreadNames::read(const std::string& officialHome, const std::string& isolatedHome,
                                                const std::set<std::string>& wanted, const HistoryDeadline& deadline) {
  CodexThreadNames names;
  names.target_ = joinPath({isolatedHome, kIndexName});
  std::set<std::string> named;
  Status isolated = readCodexNameIndex(names.target_, deadline, [&](std::string_view line) {
    if (auto key = codexNameLineThread(line)) named.insert(std::move(*key));
  });
  if (!isolated.ok() && !isolated.error().is(errNotExist)) return isolated.error();

  Status official = readCodexNameIndex(joinPath({officialHome, kIndexName}), deadline, [&](std::string_view line) {
    auto key = codexNameLineThread(line);
    if (!key || !wanted.count(*key) || named.count(*key)) return;
    std::string kept(line);
    kept += '\n';
    names.lines_.emplace_back(std::move(*key), std::move(kept));
  });
  if (!official.ok() && !official.error().is(errNotExist)) return official.error();
  return names;
}

Status CodexThreadNames::append(const std::vector<std::string>& ids) {
  std::set<std::string> keys;
  for (const std::string& id : ids) keys.insert(codexThreadKey(id));
  std::string kept;
  for (const auto& [key, line] : lines_) {
    if (keys.count(key)) kept += line;
  }
  if (kept.empty()) return {};

  // Appended in place: with the memory of imported ids, the one kind of file
  // of the profile that is not published whole.
  Result<RegularFile> out = openIndex(target_, true);
  if (!out.ok()) return out.error();
  // Lines go after a line feed: should the index end inside a line (written
  // by someone else, or cut short by a full disk), the first line appended
  // does not merge into it.
  if (Result<std::optional<char>> last = out->lastByte(); last.ok() && *last && **last != '\n') {
    kept.insert(kept.begin(), '\n');
  }
  if (Status s = out->append(kept); !s.ok()) return s;
  if (Status s = out->close(); !s.ok()) return s;
  // Taken only once written: lines that did not make it stay to be appended by
  // a later call or, since the index does not name their threads, a later import.
  std::erase_if(lines_, [&](const auto& entry) { return keys.count(entry.first) > 0; });
  return {};
}

}  // namespace velnor
