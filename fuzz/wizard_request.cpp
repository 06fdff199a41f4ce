// The wizard's request handling: screening a head, decoding a body, and the
// action it leads to, with service calls that only record that they were made.
//
// The input holds the request's parts separated by NUL bytes: method, target,
// Host, Origin, X-Velnor-Token, a flags byte (bit 0: Host sent twice; bit 1: a
// Transfer-Encoding without a known end) and the body.
//
// Invariants:
// - no service call is made without the exact Host, Origin and token, a POST,
//   a single Host and a body whose end is known;
// - the page is served only for GET / under the exact Host;
// - every reply carries the four protective headers, and only known statuses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "wizard/wizard_handler.h"

using namespace velnor;

namespace {

const std::string kListener = "127.0.0.1:4242";
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

int calls = 0;

WizardServices countingServices() {
  WizardServices s;
  s.connectionModels = [](const ClientInfo&, std::string_view key) -> Result<ClientCatalogue> {
    ++calls;
    return ClientCatalogue{"https://base.test", std::string(key), {{"m-1", "One"}}};
  };
  s.saveConnection = [](const ClientInfo&, std::string_view, std::string_view, std::string_view,
                        const std::vector<Model>&) -> Status {
    ++calls;
    return {};
  };
  s.removeConnection = [](const ClientInfo&) -> Status {
    ++calls;
    return {};
  };
  s.runDesktopAction = [](DesktopAction, const ClientInfo&, const std::vector<Model>&, Writer& out) -> Status {
    ++calls;
    return out.write("/profile\n");
  };
  return s;
}

const WizardRequestHandler& handler() {
  static const WizardRequestHandler h = wizardHandler(kListener, "codex", kToken, countingServices());
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, 6> parts{};
  for (std::string_view& part : parts) {
    std::size_t nul = input.find('\0');
    part = input.substr(0, nul);
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
  RequestHead head;
  head.method = parts[0];
  head.target = parts[1];
  head.host = parts[2];
  head.origin = parts[3];
  head.token = parts[4];
  const unsigned flags = parts[5].empty() ? 0 : static_cast<unsigned char>(parts[5][0]);
  head.hostRepeated = flags & 1;
  head.unframedBody = flags & 2;
  const std::string_view body = input.substr(0, kWizardBodyLimit);

  calls = 0;
  const HttpReply reply = handler().handle(head, body);

  const bool trusted = head.method == "POST" && head.host == kListener && !head.hostRepeated &&
                       head.origin == "http://" + kListener && head.token == kToken && !head.unframedBody;
  if (calls > 0) FUZZ_CHECK(trusted);
  if (reply.header("Content-Type") == "text/html; charset=utf-8") {
    FUZZ_CHECK(head.method == "GET" && head.host == kListener && !head.hostRepeated && !head.unframedBody);
    FUZZ_CHECK(head.target.substr(0, head.target.find('?')) == "/");
  }
  FUZZ_CHECK(reply.header("Cache-Control") == "no-store");
  FUZZ_CHECK(reply.header("Referrer-Policy") == "no-referrer");
  FUZZ_CHECK(reply.header("X-Content-Type-Options") == "nosniff");
  FUZZ_CHECK(!reply.header("Content-Security-Policy").empty());
  const unsigned status = reply.status;
  FUZZ_CHECK(status == 200 || status == 400 || status == 403 || status == 404 || status == 409 || status == 500);
  if (!trusted) FUZZ_CHECK(status == 400 || status == 403 || (status == 200 && head.method == "GET"));
  return 0;
}
