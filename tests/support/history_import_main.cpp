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
// Without --budget-ms it is the import `open` runs, under the 8-second budget
// (the running-profile test is `open`'s own, not made here); with it, the import
// runs under that budget. Like `open`, it finds the official profiles from HOME,
// CLAUDE_CONFIG_DIR and CODEX_HOME once, and hands them to the import.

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
  const velnor::ClientInfo* client = velnor::findClient(argv[1]);
  if (client == nullptr || client->desktopApp == velnor::DesktopApp::none) {
    std::fprintf(stderr, "%s: not a desktop client\n", argv[1]);
    return 2;
  }
  velnor::Result<velnor::StateDir> state = velnor::StateDir::fromEnvironment();
  if (!state.ok()) {
    std::fprintf(stderr, "%s\n", state.error().text().c_str());
    return 2;
  }
  const velnor::OfficialHomes official = velnor::officialHomesFromEnvironment(*state);
  const velnor::DesktopProfileDir profile(argv[2]);
  if (budgetMillis) {
    velnor::runDesktopHistoryImport(client->desktopApp, profile, official,
                                    velnor::HistoryDeadline::after(std::chrono::milliseconds(*budgetMillis)));
  } else {
    velnor::importDesktopHistory(client->desktopApp, profile, official);
  }
  return 0;
}
