#pragma once
// Reading an official Claude Desktop session record and writing the copy that
// the isolated profile gets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "history/claude/claude_install_id.h"

namespace velnor {

// The members of a session record that the import reads. Member names match
// regardless of letter case; a missing or null member stays empty.
struct ClaudeSessionView {
  std::string sessionId;
  std::string cliSessionId;
  std::string cwd;
  bool remote = false;  // sshConfig or wslConfig holds a value other than null
  std::vector<std::string> priorCliSessionIds;
  std::vector<std::string> transcriptModelStateIds;  // member names of transcriptModelStates
};

// Reads the record text. Fails with "record is not JSON" unless the text is
// one JSON object (or null, which reads as an object without members), and
// with "record is not a session record" when a known member has another JSON
// type than expected.
Result<ClaudeSessionView> readClaudeSessionView(std::string_view text);

// The record as the isolated profile keeps it: compact JSON, members in
// ascending byte order of their names (of duplicates the last one), every value
// as read minus insignificant white space, except that a `homeTenancy` member,
// when there is one, names the isolated profile's tenancy and `indexedAt` is
// set to `indexedAtMillis`. `text` must have passed readClaudeSessionView.
Result<std::string> rewriteClaudeRecord(std::string_view text, const ClaudeTenancy& tenancy,
                                        std::int64_t indexedAtMillis);

}  // namespace velnor
