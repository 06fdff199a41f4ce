#pragma once
// A stand-in for the service: a small HTTPS server on 127.0.0.1 that answers
// GET /v1/models, run on its own thread inside the test process (or by the
// velnor-standin program). Its certificate is signed by the test certificate
// authority that the test build trusts. For the real clients it also answers
// POST /v1/messages (Anthropic Messages, Claude Code), POST /v1/responses
// (OpenAI Responses, Codex) and POST /v1/chat/completions (OpenAI Chat
// Completions, OpenCode, Qwen Code, the Continue CLI, the GitHub Copilot CLI,
// Pi, Cline) with one finished turn, and it records every request.
//
// A candidate address that refuses connections is simply a port without a
// stand-in; `silent` and `mute` make one that never answers. `elsewhere` makes
// the rest of the world instead: the hosts a client calls besides the service.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace velnor::support {

// The ports of the test build's three candidate addresses.
inline constexpr std::uint16_t kCandidatePorts[3] = {47611, 47612, 47613};

enum class StandinMode {
  serve,   // answers requests
  silent,  // accepts TCP connections but never completes TLS
  mute,    // completes TLS and reads requests but never replies
  // Completes TLS as whichever host the client names (a certificate for that
  // name, signed by the test authority), records each request and answers every
  // one, the model endpoints included, with 404 and an empty JSON object.
  elsewhere,
};

// What follows the body: nothing, the tail byte as fast as the client reads,
// or the tail byte once every `tailInterval`. The last two never end.
enum class StandinTail { none, endless, trickle };

// One request as the stand-in read it.
struct StandinRequest {
  std::string method;
  std::string target;                                        // path and query, as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
};

struct StandinOptions {
  StandinMode mode = StandinMode::serve;
  // The status of every reply. 0: check the key (401 when the bearer is
  // missing or wrong) and answer 200 with `body`.
  int status = 0;
  std::string body;                    // the catalogue; empty: defaultCatalogue()
  std::string location;                // a Location header when not empty (for redirects)
  std::string key;                     // the one accepted key; empty: any key with the build's prefix
  std::chrono::milliseconds delay{0};  // waited before each reply
  std::string slowKey;                 // when not empty, `delay` applies only to requests bearing this key
  StandinTail tail = StandinTail::none;
  char tailByte = ' ';
  std::chrono::milliseconds tailInterval{100};
  // What the model endpoints answer. They check the key as above (a bearer token
  // or an x-api-key header) and ignore `status`, `body`, `location` and `tail`.
  std::string replyText = "stand-in reply";
  // When a Chat Completions request offers a tool named submit_and_exit (Cline
  // ends a one-shot run only when the model calls it), the turn calls it too,
  // with `replyText` as its summary.
  bool callCompletionTool = true;
  // Called on the server's thread with each request, as it is read.
  std::function<void(const StandinRequest&)> observer;
};

// A few claude-* and gpt-* models with display names.
std::string defaultCatalogue();

// The catalogue reply `catalogue` with an entry added at its end for every
// preferred model of the client table that it lacks: against it, each client's
// setup page starts at the client's own default model, as against the service.
Result<std::string> withPreferredModels(std::string_view catalogue);

class StandinServer {
 public:
  // Listens on 127.0.0.1:`port` before returning. Fails when the port is taken
  // or the certificate cannot be loaded.
  static Result<std::unique_ptr<StandinServer>> start(std::uint16_t port, StandinOptions options = {});
  ~StandinServer();  // stops serving and joins the thread
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  std::uint16_t port() const;
  std::string origin() const;  // "https://127.0.0.1:<port>"

  // Replaces the behaviour for requests that arrive from now on.
  void configure(StandinOptions options);

  // Counters, safe to read from any thread.
  int connections() const;  // TCP connections accepted
  int handshakes() const;   // TLS handshakes completed
  int requests() const;     // requests read
  // The Authorization header of each request read, in order ("" when absent).
  std::vector<std::string> authorizations() const;
  // Every request read, in order.
  std::vector<StandinRequest> recorded() const;
  // The host name of each TLS handshake that named one, in order, whether or
  // not it completed.
  std::vector<std::string> serverNames() const;

 private:
  struct Impl;
  explicit StandinServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnor::support
