// Whole-process time and TLS handshakes of `velnor desktop open codex` against
// the service stand-in, with a saved Codex connection, an empty official Codex
// profile and the test build's recording open command, next to references
// measured in the same run:
//   - `curl` fetching /v1/models from the stand-in: one process, one handshake;
//   - `velnor version`: the program's own start, no network.
// The first opening writes config.toml; the runs after it find it up to date.
//
// Usage: bench_desktop_open [RUNS]   (see bench/desktop_open.sh)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "store/connection_record.h"
#include "support/run_binary.h"
#include "support/standin_server.h"
#include "standin_bench.h"
#include "support/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "vn-bench-desktop-key";
constexpr const char* kCurl = "/usr/bin/curl";

struct Row {
  std::string name;
  double medianMs = 0;
  double handshakesPerRun = 0;
};

// Runs `command` `runs` times; false when one run fails.
bool measure(const std::string& name, int runs, velnor::support::StandinServer& standin,
             const std::function<velnor::support::RunResult()>& command, std::vector<Row>& rows) {
  std::vector<double> times;
  const int before = standin.handshakes();
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    velnor::support::RunResult r = command();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (r.exitCode != 0) {
      std::fprintf(stderr, "%s failed (%d): %s\n", name.c_str(), r.exitCode, r.err.c_str());
      return false;
    }
  }
  rows.push_back({name, velnor::bench::median(times), double(standin.handshakes() - before) / runs});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!velnor::bench::readyForStandin()) return 1;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 50;

  auto started = velnor::support::StandinServer::start(velnor::support::kCandidatePorts[0]);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().text().c_str());
    return 1;
  }
  velnor::support::StandinServer& standin = **started;

  velnor::support::TempDir home;
  const velnor::StateDir state(home.path());
  if (!velnor::writeConnectionRecord(state.connectionRecord("codex"), {kKey, "gpt-5"})) return 1;
  velnor::support::RunOptions options;
  // An empty official Codex profile: nothing to import.
  options.env = velnor::support::environWith({{"HOME", home.path()},
                                              {"CODEX_HOME", home.join("official-codex")},
                                              {"CLAUDE_CONFIG_DIR", velnor::support::kUnset}});

  std::vector<Row> rows;
  const std::string ca(velnor::caBundle());
  const std::string url = std::string(velnor::baseCandidates()[0]) + "/v1/models";
  const bool ok =
      measure(
          "velnor desktop open codex", runs, standin,
          [&] {
            return velnor::support::runVelnor({"desktop", "open", "codex"}, options);
          },
          rows) &&
      measure(
          "curl GET /v1/models", runs, standin,
          [&] {
            return velnor::support::runProgram(
                kCurl,
                {"-s", "-o", "/dev/null", "--cacert", ca, "-H", std::string("Authorization: Bearer ") + kKey, url},
                options);
          },
          rows) &&
      measure(
          "velnor version", runs, standin, [&] { return velnor::support::runVelnor({"version"}, options); }, rows);
  if (!ok) return 1;

  std::printf("%d runs each\n", runs);
  for (const Row& r : rows) {
    std::printf("  %-28s median %7.2f ms  (%5.2fx curl)  TLS handshakes per run %.2f\n", r.name.c_str(), r.medianMs,
                r.medianMs / rows[1].medianMs, r.handshakesPerRun);
  }
  return 0;
}
