// The two ways of telling which rollout lines name the provider to switch.
//
// Invariant: wherever the one-pass scan gives an answer, it is the answer of
// the JSON reader's decoding of the whole line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "history/codex/codex_provider_line.h"

using namespace velnor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::optional<CodexProviderLine> scanned = scanCodexProviderLine(line);
  if (scanned) FUZZ_CHECK(*scanned == readCodexProviderLine(line));
  return 0;
}
