// The JSON reader in both modes.
//
// Invariants:
// - a value read exactly is also the first value, and holds no NUL byte;
// - no NUL is accepted outside a string before the first value ends;
// - reading up to where the value ends gives the same result as reading everything;
// - a round trip through the writer, compact or indented, gives the same value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "fuzz_check.h"
#include "base/json_raw.h"

using namespace velnor;

namespace {

std::string compact(const json::Value& v) { return json::encode(v, json::Style::Compact); }

bool sameResult(const Result<json::Value>& a, const Result<json::Value>& b) {
  if (a.ok() != b.ok()) return false;
  return !a.ok() || compact(*a) == compact(*b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Result<json::Value> first = json::parseFirst(input);
  const Result<json::Value> exact = json::parseExact(input);

  if (exact.ok()) {
    FUZZ_CHECK(first.ok() && compact(*first) == compact(*exact));
    FUZZ_CHECK(input.find('\0') == std::string_view::npos);
  }

  // Where the first value ends; for a number or a literal the byte after it
  // has been fed too, and that byte may be anything.
  JsonValueEnd end;
  std::size_t fed = 0;
  while (fed < input.size() && !end.feed(input.substr(fed, 1))) ++fed;
  if (fed < input.size()) ++fed;
  const std::string_view prefix = input.substr(0, fed);
  FUZZ_CHECK(sameResult(json::parseFirst(prefix), first));

  if (!first.ok()) return 0;
  std::string_view value = prefix;
  const json::Kind kind = first->kind();
  if (end.ended() && kind != json::Kind::Object && kind != json::Kind::Array && kind != json::Kind::String) {
    value.remove_suffix(1);
  }
  FUZZ_CHECK(value.find('\0') == std::string_view::npos);

  const std::string written = compact(*first);
  const Result<json::Value> again = json::parseExact(written);
  FUZZ_CHECK(again.ok() && compact(*again) == written);
  const Result<json::Value> indented = json::parseExact(json::encode(*first, json::Style::Indented));
  FUZZ_CHECK(indented.ok() && compact(*indented) == written);
  return 0;
}
