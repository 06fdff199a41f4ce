#pragma once
// A thread's rollout files: where its stored path points, and their copies.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_threads.h"
#include "history/history_deadline.h"

namespace velnor {

// Copies every rollout file of `rollouts` (paths relative to the official
// home) of one thread to the same place in the isolated home, the deadline
// checked before each, and gives the thread's stored rollout path relative to
// the homes. Fails with "rollout is outside the Codex home", "rollout file not
// found" (the stored path is none of `rollouts`, compared without regard to
// case), a file's base name and its copy error, or the deadline error.
Result<std::string> copyCodexThreadRollouts(const std::string& officialHome, const std::string& isolatedHome,
                                            const std::vector<std::string>& rollouts, const CodexThread& thread,
                                            const HistoryDeadline& deadline);

// `path` without a Windows extended-length prefix ("\\?\", "//?/", "/?\", and
// their UNC forms, which keep a leading "\\").
std::string plainWindowsPath(std::string_view path);

}  // namespace velnor
