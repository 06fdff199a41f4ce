#pragma once
// A Codex import that meets a full disk after its first batch: it runs in a
// child process, in batches of three threads, and a file size limit is set
// just before the fourth thread, once the first batch has committed.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "history/codex/codex_history.h"
#include "history/test_clock.h"

namespace velnor::support {

// `limitFor` gives the limit from the sizes of the thread history's and the
// state's write-ahead logs at that moment, or none when the test cannot go on
// from there. Gives the child's wait status; it exits with imported * 10 +
// skipped, 100 when the import failed, 101 when a log is missing, 102 when no
// limit was set.
inline int importWithSizeLimitBeforeSecondBatch(
    const std::string& officialHome, const std::string& isolated, const std::string& importedIds,
    const std::string& historyLog, const std::string& stateLog,
    const std::function<std::optional<off_t>(off_t history, off_t state)>& limitFor) {
  pid_t child = ::fork();
  if (child == 0) {
    // Two deadline checks per thread: the seventh comes before the fourth
    // thread, after the first batch of three has committed. The rollouts are
    // copied on the importing thread, so that the checks come in its order.
    int checks = 0;
    ConditionClock clock([&] {
      if (++checks == 7) {
        struct stat history {
        }, state{};
        if (::stat(historyLog.c_str(), &history) != 0 || ::stat(stateLog.c_str(), &state) != 0) ::_exit(101);
        std::optional<off_t> size = limitFor(history.st_size, state.st_size);
        if (!size) ::_exit(102);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(*size);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(102);
      }
      return false;
    });
    HistoryOutcome outcome = importCodexHistory(officialHome, isolated, importedIds, clock.deadline(),
                                                CodexBatchBounds{3, std::chrono::hours(1), kCodexRolloutsAhead, 0});
    ::_exit(outcome.error.ok() ? static_cast<int>(outcome.report.imported * 10 + outcome.report.skipped) : 100);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return status;
}

}  // namespace velnor::support
