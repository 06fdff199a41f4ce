// Wall time and TLS handshakes of one connection check (`connectionModels`)
// against the service stand-in, next to the curl command-line tool making the
// same requests in the same run: the probe of each candidate in turn until one
// answers, then the catalogue request.
//
//   case A: every candidate up (the first answers)
//   case B: the first candidate refuses connections, the second never
//           completes TLS, the third is up
//
// Usage: bench_connection_models [RUNS_A [RUNS_B]]   (see bench/connection_models.sh)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "service/catalogue.h"
#include "standin_bench.h"
#include "support/run_binary.h"
#include "support/standin_server.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated initializers name only what changes

namespace {

using velnor::support::StandinMode;
using velnor::support::StandinOptions;
using velnor::support::StandinServer;
using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "vn-bench-key";
constexpr const char* kCurl = "/usr/bin/curl";

struct Servers {
  std::array<std::unique_ptr<StandinServer>, 3> at;
  int handshakes() const {
    int n = 0;
    for (const auto& s : at) n += s ? s->handshakes() : 0;
    return n;
  }
};

std::optional<Servers> startServers(const std::array<std::optional<StandinOptions>, 3>& plan) {
  Servers servers;
  for (int i = 0; i < 3; ++i) {
    if (!plan[i]) continue;
    auto started = StandinServer::start(velnor::support::kCandidatePorts[i], *plan[i]);
    if (!started.ok()) {
      std::fprintf(stderr, "%s\n", started.error().text().c_str());
      return std::nullopt;
    }
    servers.at[i] = std::move(started.value());
  }
  return servers;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One connection check the way a shell script would do it with curl: one
// process per request, each probe with the 6-second limit, in list order.
bool curlCheck(const std::vector<std::string>& env) {
  const std::string ca(velnor::caBundle());
  std::string base;
  for (std::string_view candidate : velnor::baseCandidates()) {
    auto probe = velnor::support::runProgram(
        kCurl, {"-s", "-o", "/dev/null", "--cacert", ca, "--max-time", "6", std::string(candidate) + "/v1/models"},
        {.env = env});
    if (probe.exitCode == 0) {
      base = candidate;
      break;
    }
  }
  if (base.empty()) base = velnor::baseCandidates()[0];
  auto catalogue = velnor::support::runProgram(kCurl,
                                               {"-s", "-f", "--cacert", ca, "--max-time", "20", "-H",
                                                std::string("Authorization: Bearer ") + kKey, base + "/v1/models"},
                                               {.env = env});
  return catalogue.exitCode == 0 && !catalogue.out.empty();
}

// The same two requests in one curl process, which reuses the connection
// (only possible when the first candidate is known to answer).
bool curlNextCheck(const std::vector<std::string>& env) {
  const std::string ca(velnor::caBundle());
  const std::string url = std::string(velnor::baseCandidates()[0]) + "/v1/models";
  auto run = velnor::support::runProgram(
      kCurl,
      {"-s", "--cacert", ca, "--max-time", "6", "-o", "/dev/null", url, "--next", "-s", "-f", "--cacert", ca,
       "--max-time", "20", "-H", std::string("Authorization: Bearer ") + kKey, url},
      {.env = env});
  return run.exitCode == 0 && !run.out.empty();
}

struct Row {
  std::string name;
  double firstMs = 0;  // the first run loads libcurl (and, for curl, nothing extra)
  double medianMs = 0;
  double handshakesPerRun = 0;
};

template <class Check>
std::optional<Row> measure(const std::string& name, const std::array<std::optional<StandinOptions>, 3>& plan, int runs,
                           Check check) {
  auto servers = startServers(plan);
  if (!servers) return std::nullopt;
  std::vector<double> times;
  int before = servers->handshakes();
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    if (!check()) {
      std::fprintf(stderr, "%s: the connection check failed\n", name.c_str());
      return std::nullopt;
    }
    times.push_back(millisecondsSince(start));
  }
  return Row{name, times.front(), velnor::bench::median(times), double(servers->handshakes() - before) / runs};
}

bool runCase(const char* title, const std::array<std::optional<StandinOptions>, 3>& plan, int runs, bool withNext,
             const std::vector<std::string>& env) {
  std::printf("%s, %d runs\n", title, runs);
  std::vector<Row> rows;
  auto ours = measure("velnor connectionModels", plan, runs, [] {
    auto result = velnor::connectionModels(*velnor::findClient("codex"), kKey);
    if (!result.ok()) std::fprintf(stderr, "  %s\n", result.error().text().c_str());
    return result.ok();
  });
  if (!ours) return false;
  rows.push_back(*ours);
  auto curl = measure("curl, one process per request", plan, runs, [&env] { return curlCheck(env); });
  if (!curl) return false;
  rows.push_back(*curl);
  if (withNext) {
    auto next = measure("curl --next, one process", plan, runs, [&env] { return curlNextCheck(env); });
    if (!next) return false;
    rows.push_back(*next);
  }
  for (const Row& r : rows) {
    std::printf("  %-30s median %8.1f ms (%6.2fx velnor)  first run %8.1f ms  TLS handshakes per run %.1f\n",
                r.name.c_str(), r.medianMs, r.medianMs / rows[0].medianMs, r.firstMs, r.handshakesPerRun);
  }
  std::printf("\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!velnor::bench::readyForStandin()) return 1;
  int runsA = argc > 1 ? std::atoi(argv[1]) : 20;
  int runsB = argc > 2 ? std::atoi(argv[2]) : 3;

  const auto env = velnor::support::environWith({});

  const StandinOptions up;
  const StandinOptions silent{.mode = StandinMode::silent};
  bool ok = runCase("case A: first candidate up", {up, up, up}, runsA, true, env) &&
            runCase("case B: first refuses, second never completes TLS, third up", {std::nullopt, silent, up}, runsB,
                    false, env);
  return ok ? 0 : 1;
}
