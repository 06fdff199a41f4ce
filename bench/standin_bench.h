#pragma once
// Shared by the benchmarks that run against the service stand-in.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/settings.h"

namespace velnor::bench {

// True in a build whose candidates are the stand-in's ports; then loopback
// requests are kept away from any proxy named in the environment.
inline bool readyForStandin() {
  if (baseCandidates()[0] != "https://127.0.0.1:47611") {
    std::fprintf(stderr, "build with -DVELNOR_TEST_SERVICE=ON: the candidates must be the stand-in's ports\n");
    return false;
  }
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  return true;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace velnor::bench
