// What a save costs: writePrivate of a connection record (temporary file, flush
// to stable storage, rename, flush of the directory) against the same steps
// without the two flushes, measured in the same run in the same directory.
// Usage: bench_private_write [directory [rounds]]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/path.h"
#include "store/private_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// The save as it is without flushing: exclusive temporary file, write, close, rename.
bool writeWithoutFlush(const std::string& path, const std::string& bytes, int round) {
  const std::string temp = velnor::joinPath({velnor::dirName(path), ".velnor-ref-" + std::to_string(round)});
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool closed = ::close(fd) == 0;
  return written && closed && ::rename(temp.c_str(), path.c_str()) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  const std::string target = velnor::joinPath({dir, "connection.json"});
  const velnor::json::Value record =
      velnor::json::Value::object({{"key", velnor::json::Value::string("vn-bench-0123456789abcdef")},
                                   {"model", velnor::json::Value::string("claude-sonnet-5-5")}});
  const std::string bytes = velnor::json::encode(record, velnor::json::Style::Indented);

  std::vector<double> flushed, plain;
  for (int i = 0; i < rounds; ++i) {
    // Alternate, so that both see the same state of the disk and its cache.
    auto t0 = Clock::now();
    if (!writeWithoutFlush(target, bytes, i)) return std::perror("reference write"), 1;
    auto t1 = Clock::now();
    if (velnor::Status s = velnor::writeJSON(target, record); !s) {
      std::fprintf(stderr, "%s\n", s.error().text().c_str());
      return 1;
    }
    auto t2 = Clock::now();
    plain.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    flushed.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  const double a = median(plain), b = median(flushed);
  std::printf("directory: %s, %d rounds, medians\n", dir.c_str(), rounds);
  std::printf("  save without flushing (as before): %10.1f us\n", a);
  std::printf("  writePrivate with both flushes:    %10.1f us\n", b);
  std::printf("  ratio: %.1fx\n", b / a);
  return 0;
}
