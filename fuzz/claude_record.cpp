// A Claude Desktop session record read from the official profile and the copy
// written into the isolated one.
//
// Invariants:
// - a record that reads as a session record is always rewritten;
// - the rewritten record is one JSON object, without white space outside its
//   strings, with its members in strictly ascending byte order of their names;
// - each member holds the same value as the last member of that name in the
//   record, except indexedAt (the time given) and a homeTenancy the record has
//   (the profile's tenancy);
// - no member is lost and none is added besides indexedAt.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "fuzz_check.h"
#include "history/claude/claude_record.h"

using namespace velnor;

namespace {

std::string compact(const json::Value& v) { return json::encode(v, json::Style::Compact); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!readClaudeSessionView(text).ok()) return 0;

  const ClaudeTenancy tenancy{"0a1b2c3d-0000-4000-8000-00000000000a", "00000000-0000-4000-8000-000000000001"};
  const Result<std::string> rewritten = rewriteClaudeRecord(text, tenancy, 1234567890123);
  FUZZ_CHECK(rewritten.ok());
  const Result<json::Value> out = json::parseExact(*rewritten);
  FUZZ_CHECK(out.ok() && out->isObject());
  bool inString = false;
  for (std::size_t i = 0; i < rewritten->size(); ++i) {
    const char c = (*rewritten)[i];
    if (inString && c == '\\') {
      ++i;
    } else if (c == '"') {
      inString = !inString;
    } else if (!inString) {
      FUZZ_CHECK(c != ' ' && c != '\t' && c != '\n' && c != '\r');
    }
  }

  std::map<std::string, std::string> expected;
  if (const Result<json::Value> in = json::parseExact(text); in.ok() && in->isObject()) {
    for (const auto& [name, value] : in->members()) expected[name] = compact(value);
  }
  if (expected.count("homeTenancy") != 0) {
    expected["homeTenancy"] =
        "{\"accountId\":\"" + tenancy.installID + "\",\"orgId\":\"" + tenancy.organisationID + "\"}";
  }
  expected["indexedAt"] = "1234567890123";

  const std::string* previous = nullptr;
  for (const auto& [name, value] : out->members()) {
    FUZZ_CHECK(previous == nullptr || *previous < name);
    previous = &name;
    auto want = expected.find(name);
    FUZZ_CHECK(want != expected.end());
    FUZZ_CHECK(compact(value) == want->second);
  }
  FUZZ_CHECK(out->members().size() == expected.size());
  return 0;
}
