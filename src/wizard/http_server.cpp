#include "wizard/http_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "process/descriptor_limit.h"

namespace velnor {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using steadyClock = std::chrono::steady_clock;

namespace {

// A request body of which only the first kWizardBodyLimit bytes are kept. A byte
// past them ends the read at once (error body_limit with `overflow` set): the
// decision needs nothing more, and the rest is never buffered.
struct bodyPrefix {
  struct value_type {
    std::string bytes;
    bool overflow = false;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(bhttp::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t used = 0;
      for (auto buffer : beast::buffers_range_ref(buffers)) {
        std::size_t take = std::min(kWizardBodyLimit - body_.bytes.size(), buffer.size());
        body_.bytes.append(static_cast<const char*>(buffer.data()), take);
        used += take;
        if (take < buffer.size()) {
          body_.overflow = true;
          ec = bhttp::error::body_limit;
          break;
        }
      }
      return used;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using requestParser = bhttp::request_parser<bodyPrefix>;

// Accept failures for lack of descriptors: closing a connection makes room.
bool outOfDescriptors(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == beast::errc::too_many_files_open_in_system;
}

// Accept failures that pass when resources free up; serving goes on after a pause.
bool temporaryAcceptError(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::try_again || ec == asio::error::interrupted ||
         ec == beast::errc::too_many_files_open_in_system;
}

// True when the request names a Transfer-Encoding whose last coding is not
// chunked (identity, gzip, "chunked, identity", a misspelling, an empty value).
// Such a body has no known end: taking it as empty would read it as the next
// request. Repeated fields count as one comma-separated list.
template <class Fields>
bool unframedBody(const Fields& fields) {
  std::string_view last;
  bool named = false;
  for (const auto& field : fields) {
    if (field.name() != bhttp::field::transfer_encoding) continue;
    named = true;
    std::string_view value = field.value();
    for (std::size_t start = 0; start <= value.size();) {
      std::size_t comma = std::min(value.find(',', start), value.size());
      std::string_view coding = value.substr(start, comma - start);
      coding = coding.substr(0, coding.find(';'));  // transfer parameters
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (!coding.empty()) last = coding;
      start = comma + 1;
    }
  }
  return named && !beast::iequals(last, "chunked");
}

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// How long a connection that is closed with unread request bytes keeps reading
// them, so that the client sees the reply rather than a reset.
constexpr std::chrono::milliseconds kLinger{500};

class Session;

}  // namespace

class HttpServer::Impl {
 public:
  explicit Impl(ServerDeadlines deadlines) : deadlines_(deadlines), acceptor_(io_), backoff_(io_) {}

  Status open() {
    beast::error_code ec;
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) keepFromChildren(static_cast<std::intptr_t>(acceptor_.native_handle()));
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return Error("listen tcp 127.0.0.1:0: " + ec.message());
    tcp::endpoint bound = acceptor_.local_endpoint(ec);
    if (ec) return Error("listen tcp 127.0.0.1:0: " + ec.message());
    address_ = bound.address().to_string() + ":" + std::to_string(bound.port());
    return {};
  }

  Status serve(const WizardRequestHandler& handler);
  void stop();

  // Queues an accepted action for the action thread (I/O thread only).
  void enqueue(std::shared_ptr<Session> from, WizardAction action);

  // Kept-alive connections waiting for their next request, longest idle first
  // (I/O thread only). A session adds itself when it starts to wait and removes
  // itself when a request begins or it closes.
  using IdleList = std::list<Session*>;
  IdleList::iterator markIdle(Session* s) { return idle_.insert(idle_.end(), s); }
  void unmarkIdle(IdleList::iterator at) { idle_.erase(at); }

  const ServerDeadlines& deadlines() const { return deadlines_; }
  const WizardRequestHandler& handler() const { return *handler_; }
  const std::string& address() const { return address_; }

 private:
  void accept();
  // Closes the longest-idle kept-alive connection; false when there is none.
  bool shedIdleConnection();
  void runActions();

  // Destruction runs bottom-up. The io_context outlives the sockets and timers
  // that belong to it (declared below it); the mutex and condition variable
  // outlive the io_context, whose pending handlers may still signal a written
  // reply while it is destroyed.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_

  asio::io_context io_{1};
  ServerDeadlines deadlines_;
  tcp::acceptor acceptor_;
  asio::steady_timer backoff_;
  std::chrono::milliseconds backoffDelay_{0};
  std::string address_;
  IdleList idle_;
  const WizardRequestHandler* handler_ = nullptr;
  std::optional<Error> failure_;

  // Accepted actions waiting for the action thread; guarded by mutex_.
  struct Job {
    std::shared_ptr<Session> from;
    WizardAction action;
  };
  std::deque<Job> jobs_;
};

namespace {

// One client connection. All of its work runs on the I/O thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer::Impl& server)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buffer_(std::size_t{2} * kHeaderLimit),
        server_(server) {}

  void start() {
    watchDeadline();
    readRequest(true);
  }

  // Writes the reply of an accepted action. `written` is released once the reply
  // has been written or can no longer be, which tells the action thread to let
  // the wizard lock go.
  void deliver(const HttpReply& reply, std::shared_ptr<void> written) {
    writeReply(reply, keepAlive_, std::move(written));
  }

 private:
  void readRequest(bool first) {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // bodyPrefix bounds what is kept. (No limit at all, boost::none, would make
    // Beast refuse every Content-Length.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    if (first || buffer_.size() > 0) {
      readHead();
      return;
    }
    // Idle between requests: wait for the first byte of the next one.
    setDeadline(steadyClock::now() + server_.deadlines().idle);
    idleEntry_ = server_.markIdle(this);
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->leaveIdle();
      if (ec) return self->close();
      self->readHead();
    });
  }

 public:
  // Closes a connection that waits for its next request, to free its descriptor.
  void shed() { close(); }

 private:
  void leaveIdle() {
    if (idleEntry_) server_.unmarkIdle(*idleEntry_);
    idleEntry_.reset();
  }

  void readHead() {
    auto now = steadyClock::now();
    requestDeadline_ = now + server_.deadlines().request;
    setDeadline(std::min(requestDeadline_, now + server_.deadlines().header));
    bhttp::async_read_header(socket_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    if (ec) return close();  // end of stream, malformed or oversized head, or cut by a deadline
    setDeadline(requestDeadline_);
    const auto& request = parser_->get();
    head_.method = std::string(request.method_string());
    head_.target = std::string(request.target());
    head_.host = std::string(request[bhttp::field::host]);
    head_.hostRepeated = request.count(bhttp::field::host) > 1;
    head_.origin = std::string(request[bhttp::field::origin]);
    head_.token = std::string(request["X-Velnor-Token"]);
    head_.unframedBody = unframedBody(request);
    isHead_ = request.method() == bhttp::verb::head;
    version_ = request.version();
    keepAlive_ = request.keep_alive();

    if (std::optional<HttpReply> reply = server_.handler().screenHead(head_)) {
      // A body left unread cannot be told apart from the next request.
      if (!parser_->is_done() || head_.unframedBody) keepAlive_ = false;
      writeReply(*reply, keepAlive_, nullptr);
      return;
    }
    if (parser_->is_done()) return onBody({});
    if (beast::iequals(request[bhttp::field::expect], "100-continue")) {
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    bhttp::async_read(socket_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    const bodyPrefix::value_type& body = parser_->get().body();
    if (ec && !(ec == bhttp::error::body_limit && body.overflow)) return close();
    if (body.overflow) keepAlive_ = false;
    std::variant<WizardAction, HttpReply> accepted = server_.handler().acceptBody(head_, body.bytes);
    if (auto* reply = std::get_if<HttpReply>(&accepted)) {
      writeReply(*reply, keepAlive_, nullptr);
      return;
    }
    // The action may wait for the lock and the service for as long as they take;
    // only writing the reply has a deadline.
    setDeadline(steadyClock::time_point::max());
    server_.enqueue(shared_from_this(), std::move(std::get<WizardAction>(accepted)));
  }

  void writeReply(const HttpReply& reply, bool keepAlive, std::shared_ptr<void> written) {
    if (closed_) return;
    response_.emplace(static_cast<bhttp::status>(reply.status), version_);
    for (const auto& [name, value] : reply.headers) response_->insert(name, value);
    if (response_->find(bhttp::field::content_type) == response_->end()) {
      response_->set(bhttp::field::content_type, "text/plain; charset=utf-8");
    }
    if (isHead_) {
      response_->content_length(reply.body.size());
    } else {
      response_->body() = reply.body;
      response_->prepare_payload();
    }
    response_->keep_alive(keepAlive);
    setDeadline(steadyClock::now() + server_.deadlines().write);
    bhttp::async_write(socket_, *response_,
                       [self = shared_from_this(), keepAlive, written = std::move(written)](beast::error_code ec,
                                                                                            std::size_t) mutable {
                         written.reset();
                         if (ec) return self->close();
                         if (!keepAlive) return self->finish();
                         self->readRequest(false);
                       });
  }

  // Ends the connection after its last reply: no more sending, and whatever the
  // client still sends is read and dropped for a moment before the socket closes.
  void finish() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    setDeadline(steadyClock::now() + kLinger);
    drain();
  }

  void drain() {
    socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->drain();
    });
  }

  void setDeadline(steadyClock::time_point when) { timer_.expires_at(when); }

  // Closes the connection when the current deadline passes. Moving the deadline
  // cancels the wait, which then starts again for the new time.
  void watchDeadline() {
    timer_.async_wait([self = shared_from_this()](beast::error_code) {
      if (self->closed_) return;
      if (self->timer_.expiry() <= steadyClock::now()) return self->close();
      self->watchDeadline();
    });
  }

  void close() {
    leaveIdle();
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  HttpServer::Impl& server_;
  std::optional<requestParser> parser_;
  std::optional<bhttp::response<bhttp::string_body>> response_;
  RequestHead head_;
  steadyClock::time_point requestDeadline_;
  unsigned version_ = 11;
  bool isHead_ = false;
  bool keepAlive_ = false;
  bool closed_ = false;
  std::array<char, 4096> scratch_{};
  std::optional<HttpServer::Impl::IdleList::iterator> idleEntry_;  // while waiting between requests
};

}  // namespace

void HttpServer::Impl::accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (!acceptor_.is_open()) return;
      // A connection that waits in the queue counts for more than one that sits
      // idle: that one's browser opens a new connection when it needs one.
      if (outOfDescriptors(ec) && shedIdleConnection()) return accept();
      if (temporaryAcceptError(ec)) {
        backoffDelay_ = std::min<std::chrono::milliseconds>(
            std::max<std::chrono::milliseconds>(backoffDelay_ * 2, std::chrono::milliseconds(5)),
            std::chrono::seconds(1));
        backoff_.expires_after(backoffDelay_);
        backoff_.async_wait([this](beast::error_code) { accept(); });
        return;
      }
      failure_ = Error("accept tcp " + address_ + ": " + ec.message());
      io_.stop();
      return;
    }
    backoffDelay_ = std::chrono::milliseconds(0);
    // Programs the wizard starts (the browser, the desktop applications) must
    // not inherit its sockets.
    keepFromChildren(static_cast<std::intptr_t>(socket.native_handle()));
    std::make_shared<Session>(std::move(socket), *this)->start();
    accept();
  });
}

bool HttpServer::Impl::shedIdleConnection() {
  if (idle_.empty()) return false;
  idle_.front()->shed();  // removes itself from idle_
  return true;
}

void HttpServer::Impl::enqueue(std::shared_ptr<Session> from, WizardAction action) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    jobs_.push_back(Job{std::move(from), std::move(action)});
  }
  wake_.notify_all();
}

void HttpServer::Impl::runActions() {
  for (;;) {
    Job next;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      next = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::lock_guard<std::mutex> wizardLock(handler_->lock());
    HttpReply reply = handler_->perform(next.action);

    // The lock stays held until the I/O thread has written the reply: `written`
    // is released then (or when the reply can no longer be written).
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<void> written(nullptr, [this, done](void*) {
      {
        std::lock_guard<std::mutex> hold(mutex_);
        *done = true;
      }
      wake_.notify_all();
    });
    asio::post(io_, [from = std::move(next.from), reply = std::move(reply), written = std::move(written)]() mutable {
      from->deliver(reply, std::move(written));
    });
    std::unique_lock<std::mutex> hold(mutex_);
    wake_.wait(hold, [&] { return *done || stopping_; });
  }
}

Status HttpServer::Impl::serve(const WizardRequestHandler& handler) {
  handler_ = &handler;
  std::thread actions([this] { runActions(); });
  accept();
  try {
    io_.run();
  } catch (const std::exception& e) {
    failure_ = Error(std::string("wizard server: ") + e.what());
  }
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  actions.join();
  beast::error_code ignored;
  acceptor_.close(ignored);
  if (failure_) return *failure_;
  return {};
}

void HttpServer::Impl::stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  io_.stop();
}

Result<std::unique_ptr<HttpServer>> HttpServer::listenLoopback(ServerDeadlines deadlines) {
  auto state = std::make_unique<Impl>(deadlines);
  if (Status s = state->open(); !s) return s.error();
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(state)));
}

HttpServer::HttpServer(std::unique_ptr<Impl> state) : impl_(std::move(state)) {}
HttpServer::~HttpServer() = default;

const std::string& HttpServer::address() const { return impl_->address(); }
Status HttpServer::serve(const WizardRequestHandler& handler) { return impl_->serve(handler); }
void HttpServer::stop() { impl_->stop(); }

}  // namespace velnor
