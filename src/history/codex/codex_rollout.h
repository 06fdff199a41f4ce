#pragma once
// Copying a Codex rollout transcript (JSON Lines) from the official Codex home
// into the isolated one, with the lines that name the model provider switched
// from "openai" to "velnor". Every other byte is copied as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_copy.h"
#include "base/error.h"
#include "base/fs.h"
#include "history/history_copy.h"
#include "history/history_deadline.h"

namespace velnor {

// The longest line held whole to be looked at, as long as the most of any
// one file the program reads. A longer line is copied as it is, in pieces,
// unread: a provider line is far shorter, and holding a line of hundreds of
// megabytes (and reading it as JSON) would cost as much memory and seconds.
inline constexpr std::size_t kCodexRolloutLineLimit = kReadLimit;

// Copies `source` to `target` through an exclusive temporary file beside the
// target, published with a hard link: success when something (a file, a
// directory, a link) is already at `target`, which is left as it is, and when
// another writer publishes it first. Fails with "not a regular file" for a
// source that is a link, directory or special file, and with "larger than 512
// MiB, left in the official app" for one above the limit (kHistoryFileLimit;
// at most one byte more is ever read), and with the
// deadline's error when it passes during a long copy. On failure no temporary
// file is left and the target is not created.
Status copyCodexRollout(const std::string& source, const std::string& target,
                        std::optional<HistoryDeadline> deadline = std::nullopt);

// Streams the transcript from `in` (at most `limit` bytes, through a 1 MiB
// buffer) to `out`, each line passed through switchCodexProvider. Only lines
// holding the provider marker are looked at closer; the others are copied in
// bulk. `sourceName` and `targetName` name the files in error texts. `size`,
// when not negative, is the size the input was seen with: a read that stops
// short exactly there ends the input. A line longer than `lineLimit` is
// copied unchanged without being held whole. With a deadline, it is checked
// after every kCopyCheckBytes read (as a file copy is), and its error ends the rewrite.
Status rewriteCodexRollout(int in, std::int64_t limit, int out, const std::string& sourceName,
                           const std::string& targetName, std::int64_t size = -1,
                           std::size_t lineLimit = kCodexRolloutLineLimit,
                           std::optional<HistoryDeadline> deadline = std::nullopt);

// One transcript line, line end included, as it is to be written: a session
// meta line whose payload's model_provider is "openai", or a
// thread_settings_applied event whose model_provider_id is "openai", has the
// one exact occurrence of "model_provider":"openai" (or
// "model_provider_id":"openai") changed to name "velnor". Any other line, and
// a line where that text is spelled otherwise or occurs more than once, is
// given back unchanged.
std::string switchCodexProvider(std::string_view line);

}  // namespace velnor
