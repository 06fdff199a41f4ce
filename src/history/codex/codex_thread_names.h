#pragma once
// The thread-name index of a Codex home, "session_index.jsonl": one JSON object
// per line, whose "id" names the thread the line belongs to.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "history/history_deadline.h"

namespace velnor {

// The longest line read from the index, its line feed included: 1 MiB.
inline constexpr std::size_t kCodexThreadNameLineLimit = 1 << 20;

// Reads the index at `path` line by line and hands each line to `onLine`
// without its line end (a carriage return before the line feed, or at the end
// of the file, dropped). Only a regular file is read: a symbolic link, a pipe
// or a device in its place is refused at once, without following or waiting.
// Fails when a line and its line feed do not fit into the line limit, when
// the file holds more than the program reads of one file (kReadLimit), and
// with the deadline's error once the deadline passes between two chunks. A
// missing index is an errNotExist error.
Status readCodexNameIndex(const std::string& path, const HistoryDeadline& deadline,
                          const std::function<void(std::string_view line)>& onLine);

// The thread id a name line belongs to, in lower case: the text member "id"
// of a line that is one JSON object (member names read without regard to
// case). None for any other line.
std::optional<std::string> codexNameLineThread(std::string_view line);

// The name lines that the isolated index lacks, taken from the official index
// once per import and appended to the isolated index as threads become
// present there. A thread that the isolated index names (by any line) gets no
// further line, so that neither a rerun nor a repair writes a name twice.
class CodexThreadNames {
 public:
  // Reads which threads the isolated index names, then keeps the official
  // lines of those `wanted` threads (ids in lower case) that it does not name,
  // in official order. A missing index on either side counts as empty. Fails
  // when either index cannot be read (see readCodexNameIndex).
  static Result<CodexThreadNames> read(const std::string& officialHome, const std::string& isolatedHome,
                                       const std::set<std::string>& wanted, const HistoryDeadline& deadline);

  // Appends the kept lines of the threads `ids` (as stored, any case) in
  // official order, each ending in a line feed, in one write; writes nothing
  // when none is kept. The index is created 0600 when missing, appended
  // without following a link, and refused unless it is a regular file. Lines
  // once appended are not appended again by this object.
  Status append(const std::vector<std::string>& ids);

 private:
  std::string target_;
  std::vector<std::pair<std::string, std::string>> lines_;  // thread key, line with its line feed
};

}  // namespace velnor
