// The Codex history import on a large official Codex home, against cp on the
// same files in the same run. Usage: bench_codex_history DIR [THREADS]
// [--reuse] [--rollouts-only] [--import-only] [--batch-threads N] [--batch-ms M]
// [--copy-ahead K] (see bench/codex_history.sh). --reuse keeps the official home
// a previous run left in DIR; --rollouts-only stops after the rollout
// comparison; --import-only leaves it out; --batch-threads and --batch-ms set
// the bounds of the import's batches instead of the program's own;
// --copy-ahead how far the rollout copies run ahead of the rows (0: on the
// importing thread).

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "history/codex/codex_history.h"
#include "history/codex/codex_rollout.h"
#include "support/codex_home.h"

namespace {

using Clock = std::chrono::steady_clock;
using velnor::support::codexRolloutName;
using velnor::support::codexRolloutText;
using velnor::support::OfficialCodexHome;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Mixed sizes: most transcripts short, some long, a few of several MiB.
std::size_t rolloutSize(int n) {
  if (n % 100 == 0) return 1u << 20;
  if (n % 20 == 0) return 128u << 10;
  if (n % 4 == 0) return 16u << 10;
  return 2u << 10;
}

std::string threadId(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "%08x-1234-4abc-8def-%012d", n, n);
  return id;
}

int runCommand(const std::string& command) { return std::system(command.c_str()); }

// Flushes what earlier steps wrote and rests a moment: on a file system mounted
// with discard, freeing the previous step's files otherwise slows the next.
void settle() {
  runCommand("sync");
  std::this_thread::sleep_for(std::chrono::seconds(3));
}

// Processor time (user and system) of this process or of its waited-for
// children: unlike wall time, it does not grow when other work shares the
// machine's cores.
double cpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [THREADS] [--reuse] [--rollouts-only]\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens
  const std::string dir = argv[1];
  const int threads = argc > 2 ? std::atoi(argv[2]) : 20000;
  bool reuse = false, rolloutsOnly = false, importOnly = false;
  velnor::CodexBatchBounds bounds;  // batch-bounds
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    reuse |= arg == "--reuse";
    rolloutsOnly |= arg == "--rollouts-only";
    importOnly |= arg == "--import-only";
    if (arg == "--batch-threads" && i + 1 < argc) bounds.threads = std::atoi(argv[++i]);  // batch-bounds
    if (arg == "--batch-ms" && i + 1 < argc)
      bounds.time = std::chrono::milliseconds(std::atoi(argv[++i]));  // batch-bounds
    if (arg == "--copy-ahead" && i + 1 < argc) bounds.copyAhead = std::strtoul(argv[++i], nullptr, 10);
  }
  const std::string officialHome = dir + "/official";
  reuse = reuse && std::filesystem::exists(officialHome + "/session_index.jsonl");
  if (reuse) {
    std::filesystem::remove_all(dir + "/profile");
  } else {
    std::filesystem::remove_all(dir);
  }

  std::printf("%s an official Codex home with %d threads...\n", reuse ? "Reusing" : "Generating", threads);
  std::uint64_t rolloutBytes = 0;
  std::vector<std::string> rollouts;
  if (reuse) {
    for (int n = 1; n <= threads; ++n) {
      const std::string relative = "sessions/2025/" + std::to_string(1 + n % 12) + "/" + std::to_string(1 + n % 28) +
                                   "/" + codexRolloutName(threadId(n));
      rolloutBytes += std::filesystem::file_size(officialHome + "/" + relative);
      rollouts.push_back(relative);
    }
  } else {
    OfficialCodexHome official(officialHome);
    for (int n = 1; n <= threads; ++n) {
      const std::string id = threadId(n);
      const std::string relative =
          "sessions/2025/" + std::to_string(1 + n % 12) + "/" + std::to_string(1 + n % 28) + "/" + codexRolloutName(id);
      const std::string text = codexRolloutText(id, "openai", rolloutSize(n));
      std::filesystem::create_directories(std::filesystem::path(officialHome + "/" + relative).parent_path());
      FILE* f = std::fopen((officialHome + "/" + relative).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      rolloutBytes += text.size();
      rollouts.push_back(relative);
      official.addThread({id, "openai", relative, n});
      if (n > 1 && n % 5 == 0) official.addSpawnEdge(threadId(n - 1), id);
    }
    official.close();
  }
  if (!reuse) {
    FILE* f = std::fopen((officialHome + "/session_index.jsonl").c_str(), "wb");
    for (int n = 1; n <= threads; ++n) {
      std::fprintf(f, "{\"id\":\"%s\",\"thread_name\":\"thread %d\",\"updated_at\":\"2025-06-01T09:30:00Z\"}\n",
                   threadId(n).c_str(), n);
    }
    std::fclose(f);
  }
  settle();
  std::printf("  %zu rollout files, %.1f MiB\n\n", rollouts.size(), static_cast<double>(rolloutBytes) / (1 << 20));

  // Rollout bytes: cp of the whole tree, then copyCodexRollout of every file,
  // each into a fresh directory; the sources are in the page cache for both.
  auto start = Clock::now();
  double cpu = cpuSeconds(RUSAGE_CHILDREN);
  if (!importOnly) {
    if (runCommand("cp -r '" + officialHome + "/sessions' '" + dir + "/cp-sessions'") != 0) return 1;
    const double cpSeconds = secondsSince(start);
    const double cpCpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    settle();
    start = Clock::now();
    cpu = cpuSeconds(RUSAGE_SELF);
    for (const std::string& relative : rollouts) {
      velnor::Status s = velnor::copyCodexRollout(officialHome + "/" + relative, dir + "/rollout-copy/" + relative);
      if (!s.ok()) {
        std::fprintf(stderr, "copyCodexRollout: %s\n", s.error().text().c_str());
        return 1;
      }
    }
    const double ourSeconds = secondsSince(start);
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpu;
    const double mib = static_cast<double>(rolloutBytes) / (1 << 20);
    std::printf("Rollout files (%zu files, %.1f MiB)\n", rollouts.size(), mib);
    std::printf("                       wall       MiB/s   processor\n");
    std::printf("  cp -r                %7.3f s  %8.1f  %7.3f s\n", cpSeconds, mib / cpSeconds, cpCpu);
    std::printf("  copyCodexRollout     %7.3f s  %8.1f  %7.3f s\n", ourSeconds, mib / ourSeconds, ourCpu);
    std::printf("  ratio to cp: %.2fx wall, %.2fx processor\n\n", ourSeconds / cpSeconds, ourCpu / cpCpu);
    std::filesystem::remove_all(dir + "/cp-sessions");
    std::filesystem::remove_all(dir + "/rollout-copy");
    settle();
  }
  if (rolloutsOnly) return 0;

  // The references for the whole import: cp -a of the whole official home
  // (databases, rollouts, name index) into an empty directory, and the same
  // followed by a flush of its file system (sync -f). The import puts each
  // batch's copies on stable storage before the batch commits, so that a
  // thread never outlives its transcript in a power cut; cp -a alone leaves
  // its writes in memory, so the second is the fair reference.
  start = Clock::now();
  if (runCommand("cp -a '" + officialHome + "' '" + dir + "/cp-home'") != 0) return 1;
  const double cpHomeSeconds = secondsSince(start);
  if (runCommand("sync -f '" + dir + "/cp-home'") != 0) return 1;
  const double cpSyncSeconds = secondsSince(start);
  std::filesystem::remove_all(dir + "/cp-home");
  settle();

  // The whole import, with no deadline in the way, then again on a full profile.
  const std::string isolated = dir + "/profile/codex-home";
  std::printf("Importing...\n");
  start = Clock::now();
  cpu = cpuSeconds(RUSAGE_SELF);
  velnor::HistoryOutcome first =
      velnor::importCodexHistory(officialHome, isolated, dir + "/profile/history-imported",
                                 velnor::HistoryDeadline::after(std::chrono::hours(1)), bounds);
  const double importSeconds = secondsSince(start);
  const double importCpu = cpuSeconds(RUSAGE_SELF) - cpu;
  if (!first.error.ok()) {
    std::fprintf(stderr, "import: %s\n", first.error.error().text().c_str());
    return 1;
  }
  start = Clock::now();
  velnor::HistoryOutcome second = velnor::importCodexHistory(officialHome, isolated, dir + "/profile/history-imported",
                                                             velnor::HistoryDeadline::after(std::chrono::hours(1)));
  const double againSeconds = secondsSince(start);

  std::printf("Import into an empty profile: imported=%lld skipped=%lld notes=%zu\n",
              static_cast<long long>(first.report.imported), static_cast<long long>(first.report.skipped),
              first.report.notes.size());
  std::printf("  %7.3f s wall  %8.0f threads/s  (the budget is 8 s: %s)\n", importSeconds, threads / importSeconds,
              importSeconds <= 8 ? "inside" : "OVER");
  std::printf("  %7.3f s processor  %8.0f threads per processor second\n", importCpu, threads / importCpu);
  std::printf("  cp -a of the official home %7.3f s; import/cp -a %.2fx\n", cpHomeSeconds,
              importSeconds / cpHomeSeconds);
  std::printf("  cp -a and sync -f         %7.3f s; import/(cp -a and sync) %.2fx\n", cpSyncSeconds,
              importSeconds / cpSyncSeconds);
  std::printf("RESULT import=%.3f cp_a=%.3f ratio=%.3f cp_a_sync=%.3f ratio_sync=%.3f imported=%lld\n", importSeconds,
              cpHomeSeconds, importSeconds / cpHomeSeconds, cpSyncSeconds, importSeconds / cpSyncSeconds,
              static_cast<long long>(first.report.imported));
  std::printf("Second import (nothing left): imported=%lld  %7.3f s wall\n",
              static_cast<long long>(second.report.imported), againSeconds);
  for (std::size_t i = 0; i < first.report.notes.size() && i < 5; ++i) {
    std::printf("  note: %s\n", first.report.notes[i].c_str());
  }
  return 0;
}
