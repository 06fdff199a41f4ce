// The thread-name index of a Codex home (session_index.jsonl), read from the
// official and the isolated profile: the line reader and the thread a line
// names.
//
// Invariants, for an index of these bytes:
// - reading never fails below the line limit, and hands out exactly the
//   lines between line feeds (a final empty one left out), each without its
//   line feed and without one carriage return that ends it;
// - a line names a thread only when it is one JSON object whose "id" (the
//   last member of that name in any letter case) is a text, and then names
//   that text in lower case;
// - a line that names a thread names the same one when read again with a
//   carriage return and white space after it.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "fuzz_check.h"
#include "history/codex/codex_thread_key.h"
#include "history/codex/codex_thread_names.h"

using namespace velnor;

namespace {

// One file for the whole run, rewritten for every input.
const std::string& indexPath() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz-thread-names-XXXXXX";
    const int fd = ::mkstemp(name);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    std::atexit([] { ::unlink(indexPath().c_str()); });
    return std::string(name);
  }();
  return path;
}

void writeIndex(std::string_view bytes) {
  const int fd = ::open(indexPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The lines as the index defines them.
std::vector<std::string> expectedLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size + 1 >= kCodexThreadNameLineLimit) return 0;
  writeIndex(bytes);

  std::vector<std::string> lines;
  const Status read = readCodexNameIndex(indexPath(), HistoryDeadline::after(std::chrono::hours(1)),
                                         [&](std::string_view line) { lines.emplace_back(line); });
  FUZZ_CHECK(read.ok());
  FUZZ_CHECK(lines == expectedLines(bytes));

  for (const std::string& line : lines) {
    const std::optional<std::string> thread = codexNameLineThread(line);
    const Result<json::Value> value = json::parseExact(line);
    const json::Value* id = value.ok() && value->isObject() ? json::member(*value, "id") : nullptr;
    FUZZ_CHECK(thread.has_value() == (id != nullptr && id->isString()));
    if (!thread) continue;
    FUZZ_CHECK(*thread == codexThreadKey(id->text()));
    for (char c : *thread) FUZZ_CHECK(c < 'A' || c > 'Z');
    FUZZ_CHECK(codexNameLineThread(line + " \t\r") == thread);
  }
  return 0;
}
