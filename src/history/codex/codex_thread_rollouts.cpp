/*
 * Turns a thread's stored rollout path into one relative to the official home, checks it against
 * the listed files and then copies them all. Both checks come before the first copy, so a thread
 * refused by them leaves no file behind. A failure during copying leaves the files already copied
 * in place.
 */
#include "history/codex/codex_thread_rollouts.h"

#include <optional>

#include "base/case_fold.h"
#include "base/path.h"
#include "history/codex/codex_rollout.h"

namespace velnor {

std::string plainWindowsPath(std::string_view path) {
  // The UNC forms are tried first because the shorter prefixes also match them: \\?\UNC\srv\a must
  // become \\srv\a, not UNC\srv\a.
  for (std::string_view unc : {R"(\\?\UNC\)", "//?/UNC/"}) {
    if (path.substr(0, unc.size()) == unc) return R"(\\)" + std::string(path.substr(unc.size()));
  }
  for (std::string_view prefix : {R"(\\?\)", "//?/", R"(/?\)"}) {
    if (path.substr(0, prefix.size()) == prefix) return std::string(path.substr(prefix.size()));
  }
  return std::string(path);
}

Result<std::string> copyCodexThreadRollouts(const std::string& officialHome, const std::string& isolatedHome,
                                            const std::vector<std::string>& rollouts, const CodexThread& thread,
                                            const HistoryDeadline& deadline) {
  std::optional<std::string> relative = relativePath(officialHome, plainWindowsPath(thread.rollout));
  if (!relative || !safeRelative(*relative)) return Error("rollout is outside the Codex home");

  bool listed = false;
  for (const std::string& file : rollouts) {
    if (equalFoldingCase(*relative, cleanPath(file))) {
      listed = true;
      break;
    }
  }
  if (!listed) return Error("rollout file not found");

  for (const std::string& file : rollouts) {
    if (Status s = deadline.check(); !s.ok()) return s.error();
    if (Status s = copyCodexRollout(joinPath({officialHome, file}), joinPath({isolatedHome, file}), deadline);
        !s.ok()) {
      // The deadline error is passed on unwrapped, without a file name, since it concerns the
      // whole import and not this file.
      if (s.error().is(errHistoryDeadline)) return s.error();
      return Error::wrap(baseName(file), s.error());
    }
  }
  return std::move(*relative);
}

}  // namespace velnor
