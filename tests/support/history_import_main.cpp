// velnor-history-import: runs one desktop history import outside `velnor
// desktop open`, for the crash and descriptor-limit tests and the benchmark.
//
//   velnor-history-import CLIENT DESKTOP_DIR [--budget-ms N] [--max-open-files N]
//   velnor-history-import --copy-tree SOURCE TARGET
//
// --copy-tree copies one tree the way the import copies transcript
// directories (copyHistoryTree, no practical deadline), for the benchmark's
// comparison of file bytes against cp.
//
// Without --budget-ms it is the import `open` runs (running-profile test and
// the 8-second budget); with it, the import runs under that budget regardless.
// The official profile comes from HOME, CLAUDE_CONFIG_DIR and CODEX_HOME.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "history/desktop_history.h"
#include "history/history_copy.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--copy-tree") {
    velnor::Status copied =
        velnor::copyHistoryTree(argv[2], argv[3], velnor::HistoryDeadline::after(std::chrono::hours(1)));
    if (!copied.ok()) {
      std::fprintf(stderr, "%s\n", copied.error().text().c_str());
      return 1;
    }
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CLIENT DESKTOP_DIR [--budget-ms N] [--max-open-files N]\n", argv[0]);
    return 2;
  }
  std::optional<long long> budgetMillis;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const long long value = std::atoll(argv[i + 1]);
    if (option == "--budget-ms") {
      budgetMillis = value;
    } else if (option == "--max-open-files") {
      struct rlimit limit;
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(value);
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (budgetMillis) {
    velnor::runDesktopHistoryImport(
        argv[1], argv[2], velnor::HistoryDeadline::after(std::chrono::milliseconds(*budgetMillis)));
  } else {
    velnor::importDesktopHistory(argv[1], argv[2]);
  }
  return 0;
}
