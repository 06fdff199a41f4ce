#include "history/codex/codex_thread_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string_view>

#include "base/file_descriptor.h"
#include "base/fs.h"
#include "base/system_error.h"
#include "base/json.h"
#include "base/path.h"
#include "history/codex/codex_thread_key.h"

namespace velnor {

namespace {

constexpr std::string_view kIndexName = "session_index.jsonl";

// Keeps `line` (without its line end) when it is an object whose text "id" is
// wanted.
void keepLine(std::string_view line, const std::set<std::string>& wanted, std::string& kept) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  Result<json::Value> value = json::parseExact(line);
  if (!value.ok() || !value->isObject()) return;
  std::string id;
  if (!json::readString(*value, "id", id).ok()) return;
  if (!wanted.count(codexThreadKey(id))) return;
  kept.append(line);
  kept += '\n';
}

}  // namespace

Status copyCodexThreadNames(const std::string& officialHome, const std::string& isolatedHome,
                            const std::vector<std::string>& importedIds) {
  const std::string source = joinPath({officialHome, kIndexName});
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) {
    if (errno == ENOENT) return {};
    return systemError("open", source, errno);
  }

  std::set<std::string> wanted;
  for (const std::string& id : importedIds) wanted.insert(codexThreadKey(id));

  // A line and its line feed must fit into the limit; what is pending never
  // holds a line feed.
  std::string kept, pending;
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("read", source, errno);
    }
    if (n == 0) break;
    std::string_view data(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = data.find('\n')) != std::string_view::npos;) {
      if (pending.size() + end + 1 > kCodexThreadNameLineLimit) break;
      pending.append(data.substr(0, end));
      keepLine(pending, wanted, kept);
      pending.clear();
      data.remove_prefix(end + 1);
    }
    pending.append(data);
    if (pending.size() + 1 > kCodexThreadNameLineLimit) {
      return Error(source + ": line longer than 1 MiB");
    }
  }
  if (!pending.empty()) keepLine(pending, wanted, kept);
  if (kept.empty()) return {};

  const std::string target = joinPath({isolatedHome, kIndexName});
  // Appended in place, the one file of the profile that is not published whole:
  // a symbolic link put in its place must not lead the lines elsewhere.
  FileDescriptor out(::open(target.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out.valid()) return systemError("open", target, errno);
  // Lines go after a line feed: should the index end inside a line (written
  // by someone else), the first line appended does not merge into it.
  struct stat st;
  if (::fstat(out.get(), &st) == 0 && st.st_size > 0) {
    char last = '\n';
    if (::pread(out.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') kept.insert(kept.begin(), '\n');
  }
  if (Status s = writeAll(out.get(), kept, target); !s.ok()) return s;
  return out.close(target);
}

}  // namespace velnor
