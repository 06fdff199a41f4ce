// The desktop bridge's request decoding and its response line.
//
// Invariants:
// - a request is accepted only as one object, or null, with nothing but JSON
//   white space around it; padded with more white space it is the same
//   request, and with a UTF-8 byte order mark in front it is refused;
// - every text of an accepted request is valid UTF-8, and the request written
//   back as JSON reads as the same request;
// - the response for any error text is one compact line, holds no raw <, > or
//   &, and reads back as configured false with that text (as the writer
//   repairs bytes that are not UTF-8).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/utf8.h"
#include "desktop/desktop_bridge.h"
#include "fuzz_check.h"

using namespace velnor;

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

bool same(const DesktopRequest& a, const DesktopRequest& b) {
  return a.action == b.action && a.client == b.client && a.key == b.key;
}

void checkRequest(std::string_view input, const DesktopRequest& request) {
  const std::size_t first = input.find_first_not_of(kWhiteSpace);
  const std::size_t last = input.find_last_not_of(kWhiteSpace);
  FUZZ_CHECK(first != std::string_view::npos);
  const std::string_view value = input.substr(first, last - first + 1);
  FUZZ_CHECK((value.front() == '{' && value.back() == '}') || value == "null");

  for (const std::string* text : {&request.action, &request.client, &request.key}) FUZZ_CHECK(validUtf8(*text));

  const Result<DesktopRequest> padded = parseDesktopRequest(" \r\n\t" + std::string(input) + "\n ");
  FUZZ_CHECK(padded.ok() && same(*padded, request));
  FUZZ_CHECK(!parseDesktopRequest("\xEF\xBB\xBF" + std::string(input)).ok());

  const std::string written = json::encode(json::Value::object({{"action", json::Value::string(request.action)},
                                                                {"client", json::Value::string(request.client)},
                                                                {"key", json::Value::string(request.key)}}),
                                           json::Style::Compact);
  const Result<DesktopRequest> again = parseDesktopRequest(written);
  FUZZ_CHECK(again.ok() && same(*again, request));
}

void checkResponse(const std::string& error) {
  const std::string line = encodeDesktopResponse({.configured = false, .error = error});
  FUZZ_CHECK(!line.empty() && line.find('\n') == line.size() - 1);
  FUZZ_CHECK(line.find_first_of("<>&") == std::string::npos);
  if (error.empty()) FUZZ_CHECK(line == "{\"configured\":false}\n");

  const Result<json::Value> back = json::parseExact(line);
  FUZZ_CHECK(back.ok());
  bool configured = true;
  std::string text;
  FUZZ_CHECK(json::readBool(*back, "configured", configured).ok() && !configured);
  FUZZ_CHECK(json::readString(*back, "error", text).ok());
  FUZZ_CHECK(validUtf8(text));
  if (validUtf8(error)) FUZZ_CHECK(text == error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const Result<DesktopRequest> request = parseDesktopRequest(input); request.ok()) checkRequest(input, *request);
  checkResponse(std::string(input));
  return 0;
}
