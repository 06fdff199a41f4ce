#include "support/standin_server.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/json.h"
#include "base/settings.h"
#include "store/clients.h"
#include "support/host_certificates.h"
#include "support/standin_model_replies.h"

#ifndef VELNOR_TEST_CA_DIR
#error "VELNOR_TEST_CA_DIR must name the directory of the test certificates"
#endif

namespace velnor::support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

// Also the body that reply() falls back on when the options carry none.
std::string defaultCatalogue() {
  return R"({"object":"list","data":[)"
         R"({"id":"claude-opus-4-5","display_name":"Claude Opus 4.5","type":"model"},)"
         R"({"id":"claude-sonnet-4-5","display_name":"Claude Sonnet 4.5","type":"model"},)"
         R"({"id":"claude-haiku-4-5","display_name":"Claude Haiku 4.5","type":"model"},)"
         R"({"id":"gpt-5","display_name":"GPT-5","type":"model"},)"
         R"({"id":"gpt-5-mini","display_name":"GPT-5 mini","type":"model"},)"
         R"({"id":"gpt-image-1","display_name":"GPT Image 1","type":"model"},)"
         R"({"id":"text-embedding-3-small","display_name":"","type":"model"}]})"
         "\n";
}

// Copies the given entries in their order, then appends the client table's missing models. The
// result holds "data" alone; other top-level members, such as "object", are not carried over.
Result<std::string> withPreferredModels(std::string_view catalogue) {
  using json::Value;
  Result<Value> reply = json::parseFirst(catalogue);
  if (!reply) return reply.error();
  if (Status s = json::requireObject(*reply); !s) return s.error();
  std::vector<Value> entries;
  std::set<std::string> ids;
  if (const Value* data = json::member(*reply, "data"); data != nullptr && data->isArray()) {
    for (const Value& entry : data->items()) {
      std::string id;
      if (entry.isObject()) (void)json::readString(entry, "id", id);
      // Only notes the id for the check below; entries that repeat an id within the input are all
      // kept.
      ids.insert(id);
      entries.push_back(entry);
    }
  }
  for (const ClientInfo& client : clientTable()) {
    for (const std::string& model : client.preferredModels) {
      if (ids.insert(model).second) {
        entries.push_back(Value::object({{"id", Value::string(model)}, {"display_name", Value::string("")}}));
      }
    }
  }
  return json::encode(Value::object({{"data", Value::array(std::move(entries))}}), json::Style::Compact) + "\n";
}

namespace {

const char* const kUnauthorised = R"({"error":{"message":"invalid api key","type":"authentication_error"}})";

// A configured key must match exactly; without one, any key that begins with keyPrefix() passes.
bool keyMatches(const StandinOptions& options, std::string_view key) {
  if (!options.key.empty()) return key == options.key;
  return key.starts_with(keyPrefix());
}

// An absent header reads as an empty string and fails the prefix test. The scheme must be spelled
// exactly so, with one space: "Bearer abc" yields the key "abc".
bool keyAccepted(const StandinOptions& options, std::string_view authorization) {
  constexpr std::string_view bearer = "Bearer ";
  if (!authorization.starts_with(bearer)) return false;
  return keyMatches(options, authorization.substr(bearer.size()));
}

// The model endpoints also take the key the way Anthropic's API does.
bool modelKeyAccepted(const StandinOptions& options, const bhttp::request<bhttp::string_body>& request) {
  if (keyAccepted(options, request[bhttp::field::authorization])) return true;
  auto apiKey = request.find("x-api-key");
  return apiKey != request.end() && keyMatches(options, apiKey->value());
}

// Request bodies of the real clients (system prompt and tool definitions) are
// far larger than Beast's default limit.
constexpr std::uint64_t kBodyLimit = 64 * 1024 * 1024;
// 64 KiB for the whole header; a larger one makes the read fail, and the session ends without a
// reply.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

// Cline's tool that ends a one-shot run, when the request offers it.
bool offersCompletionTool(const json::Value& body) {
  const json::Value* tools = json::member(body, "tools");
  if (tools == nullptr || !tools->isArray()) return false;
  for (const json::Value& tool : tools->items()) {
    const json::Value* function = json::member(tool, "function");
    std::string name;
    // Matches the Chat Completions shape, where the name sits inside the tool's "function" object.
    if (function != nullptr && json::readString(*function, "name", name).ok() && name == "submit_and_exit") return true;
  }
  return false;
}

// Copies everything, since the request itself is still needed for the reply. A repeated header
// stays as separate pairs.
StandinRequest recordOf(const bhttp::request<bhttp::string_body>& request) {
  StandinRequest out;
  out.method = std::string(request.method_string());
  out.target = std::string(request.target());
  for (const auto& field : request) {
    out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  out.body = request.body();
  return out;
}

}  // namespace

struct StandinServer::Impl {
  // Declared before the I/O context so that connections destroyed with it
  // still find their TLS context.
  ssl::context tls{ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::vector<std::shared_ptr<tcp::socket>> held;  // silent connections; I/O thread only
  std::thread thread;
  std::uint16_t port = 0;

  std::unique_ptr<HostCertificates> hosts;  // elsewhere: a certificate for each name

  mutable std::mutex mu;
  StandinOptions options;
  std::vector<std::string> authorizations;
  std::vector<StandinRequest> recorded;
  std::vector<std::string> serverNames;
  // The counters are atomic so that they can be read while the I/O thread raises them, without
  // taking the mutex.
  std::atomic<int> connections{0};
  std::atomic<int> handshakes{0};
  std::atomic<int> requests{0};

  // Returns a copy, so a request is served under one consistent set of options and the lock is not
  // held while replying.
  StandinOptions current() const {
    std::lock_guard lock(mu);
    return options;
  }

  void accept();
  static int onServerName(SSL* ssl, int* alert, void* arg);

  class Session;
};

// One accepted connection that completes TLS and speaks HTTP/1.1.
class StandinServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket), server.tls), timer_(server.io) {}

  // Kept out of the constructor because shared_from_this() needs a shared_ptr that already owns
  // the session. On a failed handshake the handler just returns, which drops the last pointer and
  // closes the connection; `handshakes` therefore counts completed ones only.
  void run() {
    stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
      if (ec) return;
      ++self->server_.handshakes;
      self->read();
    });
  }

 private:
  void read() {
    // A parser serves a single message, so each request gets a new one with its limits set before
    // reading. buffer_ is kept, as it may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(kHeaderLimit);
    bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return;
      self->request_ = self->parser_->release();
      self->onRequest();
    });
  }

  void onRequest() {
    ++server_.requests;
    options_ = server_.current();
    StandinRequest record = recordOf(request_);
    // Runs on the I/O thread without the mutex, so an observer may call the server's getters, but
    // a slow one holds up all connections. It must come before the record is moved away below.
    if (options_.observer) options_.observer(record);
    {
      std::lock_guard lock(server_.mu);
      // A request without the header adds an empty string, which keeps this list in step with
      // `recorded`, entry for entry.
      server_.authorizations.emplace_back(request_[bhttp::field::authorization]);
      server_.recorded.push_back(std::move(record));
    }
    if (options_.mode == StandinMode::mute) {
      read();  // holds the connection open without ever replying
      return;
    }
    // Without a slowKey every request counts as slow; with "k1", only those whose header is
    // exactly "Bearer k1" do.
    bool slow = options_.slowKey.empty() || request_[bhttp::field::authorization] == "Bearer " + options_.slowKey;
    if (options_.delay.count() > 0 && slow) {
      timer_.expires_after(options_.delay);
      timer_.async_wait([self = shared_from_this()](error_code ec) {
        if (!ec) self->reply();
      });
      return;
    }
    reply();
  }

  // The order of the tests matters: `elsewhere` answers 404 to everything, then POSTs to the model
  // endpoints get a turn, and whatever is left gets the catalogue reply, whatever its method or
  // path.
  void reply() {
    if (options_.mode == StandinMode::elsewhere) {
      endless_ = false;
      keepAlive_ = false;
      send(404, "application/json", "{}");
      return;
    }
    const std::string_view target = request_.target();
    // Drops the query, so "/v1/messages?beta=true" still matches; with no '?', find() returns npos
    // and substr() keeps the whole target.
    const std::string_view path = target.substr(0, target.find('?'));
    if (request_.method() == bhttp::verb::post &&
        (path == "/v1/messages" || path == "/v1/responses" || path == "/v1/chat/completions")) {
      replyTurn(path);
      return;
    }
    int status = options_.status;
    std::string body = options_.body.empty() ? defaultCatalogue() : options_.body;
    // Status 0 lets the key decide between 200 and 401. Any other value is forced without looking
    // at the key.
    if (status == 0) {
      if (keyAccepted(options_, request_[bhttp::field::authorization])) {
        status = 200;
      } else {
        status = 401;
        body = kUnauthorised;
      }
    } else if (status != 200) {
      // Undoes the fallback to the default catalogue: a forced 503 with no configured body goes
      // out empty.
      body = options_.body;
    }
    endless_ = options_.tail != StandinTail::none;
    keepAlive_ = request_.keep_alive() && !endless_;
    send(status, "application/json", body, options_.location);
  }

  // One finished assistant turn on a model endpoint, for the model the request names.
  void replyTurn(std::string_view path) {
    // send() reads both flags, and they outlive a request on a kept connection, so each path sets
    // them before calling it.
    endless_ = false;
    keepAlive_ = request_.keep_alive();
    if (!modelKeyAccepted(options_, request_)) {
      send(401, "application/json", kUnauthorised);
      return;
    }
    std::string model;
    bool stream = false;
    bool completionTool = false;
    // A body that is not JSON still gets a finished turn, with an empty model name and no
    // streaming.
    if (auto body = json::parseFirst(request_.body()); body.ok()) {
      (void)json::readString(*body, "model", model);
      (void)json::readBool(*body, "stream", stream);
      completionTool = options_.callCompletionTool && offersCompletionTool(*body);
    }
    if (path == "/v1/responses") {
      send(200, "text/event-stream", responsesStream(model, options_.replyText));
    } else if (path == "/v1/chat/completions") {
      // Tool arguments travel as JSON text inside a JSON string, so the object is encoded here
      // first: a reply text of "ok" gives {"summary":"ok","verified":true}.
      const std::string arguments =
          json::encode(json::Value::object({{"summary", json::Value::string(options_.replyText)},
                                            {"verified", json::Value::boolean(true)}}),
                       json::Style::Compact);
      send(200, stream ? "text/event-stream" : "application/json",
           completionTool ? chatCompletionReply(model, options_.replyText, stream, "submit_and_exit", arguments)
                          : chatCompletionReply(model, options_.replyText, stream));
    } else {
      send(200, stream ? "text/event-stream" : "application/json", anthropicReply(model, options_.replyText, stream));
    }
  }

  // Writes the reply, then goes on as `endless_` and `keepAlive_` say.
  void send(int status, std::string_view contentType, std::string_view body, std::string_view location = {}) {
    // Built in a member, not a local, because the asynchronous write only refers to these bytes
    // and they must last until its handler runs.
    out_ = "HTTP/1.1 " + std::to_string(status) + " " +
           std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(status))) + "\r\n";
    out_ += "Content-Type: ";
    out_ += contentType;
    out_ += "\r\n";
    if (!location.empty()) {
      out_ += "Location: ";
      out_ += location;
      out_ += "\r\n";
    }
    // With no Content-Length the body ends only when the connection closes, so the client keeps
    // reading into the tail.
    if (endless_) {
      out_ += "Connection: close\r\n";
    } else {
      out_ += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      if (!keepAlive_) out_ += "Connection: close\r\n";
    }
    out_ += "\r\n";
    out_ += body;
    asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return;
      if (self->endless_) {
        self->tail();
      } else if (self->keepAlive_) {
        self->read();
      } else {
        // The handler does nothing but hold `self`, which keeps the stream alive until the TLS
        // shutdown is over.
        self->stream_.async_shutdown([self](error_code) {});
      }
    });
  }

  // Sends the never-ending tail until the client goes away or the server stops.
  void tail() {
    bool trickle = options_.tail == StandinTail::trickle;
    // Refilling out_ is allowed because tail() runs only after the previous write has finished.
    // Trickle sends one byte per interval; the other kind sends blocks of 65536 bytes back to
    // back.
    out_.assign(trickle ? 1 : 64 * 1024, options_.tailByte);
    asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this(), trickle](error_code ec, std::size_t) {
      if (ec) return;
      if (!trickle) {
        self->tail();
        return;
      }
      self->timer_.expires_after(self->options_.tailInterval);
      self->timer_.async_wait([self](error_code ec2) {
        if (!ec2) self->tail();
      });
    });
  }

  Impl& server_;
  beast::ssl_stream<beast::tcp_stream> stream_;
  // Serves both the reply delay and the trickle; they never overlap, since the tail starts only
  // after the reply is written.
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  bhttp::request<bhttp::string_body> request_;
  StandinOptions options_;
  std::string out_;
  bool endless_ = false;
  bool keepAlive_ = false;
};

// Keeps one accept pending and queues the next from its handler, so the I/O context does not run
// out of work while the acceptor is open.
void StandinServer::Impl::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec) {
      if (acceptor.is_open()) accept();
      return;
    }
    ++connections;
    if (current().mode == StandinMode::silent) {
      // Storing the socket is what keeps the connection open; no handshake is begun. The mode is
      // read once, at accept, so a later configure() does not wake these connections.
      held.push_back(std::make_shared<tcp::socket>(std::move(socket)));
    } else {
      std::make_shared<Session>(*this, std::move(socket))->run();
    }
    accept();
  });
}

// Records the host a client names; as the rest of the world, answers as that host.
int StandinServer::Impl::onServerName(SSL* ssl, int*, void* arg) {
  auto* impl = static_cast<Impl*>(arg);
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  // The client sent no name: the handshake goes on with the test certificate and nothing is
  // recorded.
  if (name == nullptr) return SSL_TLSEXT_ERR_NOACK;
  {
    std::lock_guard lock(impl->mu);
    impl->serverNames.emplace_back(name);
  }
  // The name is recorded before this point, so one that gets no certificate still shows up in
  // serverNames(). The alert ends the handshake.
  if (impl->hosts != nullptr && !impl->hosts->present(ssl, name).ok()) return SSL_TLSEXT_ERR_ALERT_FATAL;
  return SSL_TLSEXT_ERR_OK;
}

Result<std::unique_ptr<StandinServer>> StandinServer::start(std::uint16_t port, StandinOptions options) {
  auto impl = std::make_unique<Impl>();
  // The certificates for other hosts are loaded only here; configure() changes the options but not
  // `hosts`.
  if (options.mode == StandinMode::elsewhere) {
    auto hosts = HostCertificates::load();
    if (!hosts) return hosts.error();
    impl->hosts = std::move(hosts).value();
  }
  impl->options = std::move(options);
  error_code ec;
  const std::string dir = VELNOR_TEST_CA_DIR;
  impl->tls.use_certificate_chain_file(dir + "/server.pem", ec);
  // Each step runs only if the one before succeeded, so `ec` still holds the first failure when
  // the message is built.
  if (!ec) impl->tls.use_private_key_file(dir + "/server.key", ssl::context::pem, ec);
  if (ec) return Error("stand-in: test certificate in " + dir + ": " + ec.message());
  SSL_CTX_set_tlsext_servername_callback(impl->tls.native_handle(), Impl::onServerName);
  // The callback gets the bare address of the Impl, which stays valid when the unique_ptr is moved
  // into the server.
  SSL_CTX_set_tlsext_servername_arg(impl->tls.native_handle(), impl.get());

  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error("stand-in: listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  // Asks the socket rather than copying the argument, because port 0 lets the system choose one.
  impl->port = impl->acceptor.local_endpoint().port();

  // Must come before the thread starts: run() returns at once when nothing is pending.
  impl->accept();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<StandinServer>(new StandinServer(std::move(impl)));
}

StandinServer::StandinServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StandinServer::~StandinServer() {
  // Stop, then join, then clean up: only after the join is it certain that no handler is using the
  // acceptor or the held sockets. Handlers still pending are destroyed with the I/O context, and
  // their sessions with them.
  impl_->io.stop();
  impl_->thread.join();
  error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->held.clear();
}

std::uint16_t StandinServer::port() const { return impl_->port; }
std::string StandinServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

// Replaces all options at once. A request already taken up keeps its own copy, including one that
// is sending a tail; the next request, even on an open connection, sees the new ones.
void StandinServer::configure(StandinOptions options) {
  std::lock_guard lock(impl_->mu);
  impl_->options = std::move(options);
}

int StandinServer::connections() const { return impl_->connections; }
int StandinServer::handshakes() const { return impl_->handshakes; }
int StandinServer::requests() const { return impl_->requests; }

// Returns a copy made under the lock, so the caller can walk through it while new requests are
// being added.
std::vector<std::string> StandinServer::authorizations() const {
  std::lock_guard lock(impl_->mu);
  return impl_->authorizations;
}

std::vector<StandinRequest> StandinServer::recorded() const {
  std::lock_guard lock(impl_->mu);
  return impl_->recorded;
}

std::vector<std::string> StandinServer::serverNames() const {
  std::lock_guard lock(impl_->mu);
  return impl_->serverNames;
}

}  // namespace velnor::support
