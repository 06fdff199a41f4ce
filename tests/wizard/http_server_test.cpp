// The wizard's server over real loopback sockets: what goes over the wire,
// connection reuse, the body limit, deadlines and the action lock.

#include "wizard/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <sstream>
#include <mutex>
#include <thread>

#include "wizard/fake_services.h"
#include "wizard/raw_http.h"

namespace velnor {
namespace {

using namespace std::chrono_literals;
using support::bodyOf;
using support::FakeServices;
using support::RawConnection;
using support::statusLine;

// Handed to wizardHandler and sent by post(), so that both sides agree.
const std::string kToken = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
// Compared byte for byte in whole replies, so the order of these headers counts as well.
const std::string kCommonHeaders =
    "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; form-action 'none'; frame-ancestors 'none'\r\n";

// A server on its own thread with a handler over fake services.
class ServerFixture : public ::testing::Test {
 protected:
  // Called by each test rather than from SetUp, so that a test can choose its deadlines and
  // services first. Without services of its own it gets those of `fake`.
  void start(ServerDeadlines deadlines = {}, std::optional<WizardServices> services = std::nullopt) {
    auto made = HttpServer::listenLoopback(deadlines);
    ASSERT_TRUE(made.ok()) << made.error().text();
    server_ = std::move(*made);
    address_ = server_->address();
    port_ = static_cast<unsigned short>(std::stoi(address_.substr(address_.find(':') + 1)));
    // The handler needs the address with its port, which is known only once the server listens.
    handler_.emplace(wizardHandler(address_, "aider", kToken, services ? *services : fake.services()));
    // serve() occupies its thread until the server is stopped; the future later delivers its
    // Status.
    served_ = std::async(std::launch::async, [this] { return server_->serve(*handler_); });
  }

  void TearDown() override {
    if (server_) {
      // stop() has to come before get(), which waits for serve() to return. server_ is null when
      // listening failed, and then there is nothing to wait for.
      server_->stop();
      Status result = served_.get();
      EXPECT_TRUE(result.ok()) << result.error().text();
    }
  }

  // Builds a complete request with the headers the wizard's own page would need: host, origin,
  // token and a length taken from the body. `extra` goes in before the blank line, so each header
  // in it must end with CRLF.
  std::string post(std::string_view path, std::string_view body, std::string_view extra = "") {
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: " + address_ + "\r\nOrigin: http://" + address_ +
           "\r\nX-Velnor-Token: " + kToken +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extra) + "\r\n" + std::string(body);
  }

  // An empty `host` means the server's own address; any other value is sent as it is.
  std::string get(std::string_view path, std::string_view host = "") {
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + std::string(host.empty() ? address_ : host) +
           "\r\n\r\n";
  }

  FakeServices fake;
  std::unique_ptr<HttpServer> server_;
  std::optional<WizardRequestHandler> handler_;
  // Declared after the server and the handler, so it is destroyed before them; the destructor of a
  // future from std::async waits for its thread, which uses both.
  std::future<Status> served_;
  std::string address_;
  unsigned short port_ = 0;
};

TEST_F(ServerFixture, ListensOnLoopbackWithASystemChosenPort) {
  start();
  EXPECT_EQ(address_.rfind("127.0.0.1:", 0), 0u);
  EXPECT_NE(port_, 0);
}

TEST_F(ServerFixture, RepliesGoOutExactlyAndConnectionsAreReused) {
  start();
  RawConnection c(port_);
  ASSERT_TRUE(c.connected());

  // The save reply has no content type of its own; the server labels it.
  ASSERT_TRUE(c.send(post("/save", R"({"client":"codex","key":"vn-x","model":"m-1"})")));
  // The reply is compared whole, so a changed, missing or extra header fails the test. The length
  // 11 counts the bytes of {"ok":true}.
  EXPECT_EQ(c.readReply(), "HTTP/1.1 200 OK\r\n" + kCommonHeaders +
                               "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");

  // Same connection: a rejection, then the page under another name.
  ASSERT_TRUE(c.send(get("/", "localhost:" + std::to_string(port_))));
  EXPECT_EQ(c.readReply(), "HTTP/1.1 403 Forbidden\r\n" + kCommonHeaders +
                               "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 13\r\n\r\nInvalid host\n");

  ASSERT_TRUE(c.send(get("/")));
  std::optional<std::string> page = c.readReply();
  ASSERT_TRUE(page);
  // Only the part before the length is compared literally, because the page's size may change; the
  // body is checked against the handler's own page.
  EXPECT_EQ(page->substr(0, page->find("Content-Length")),
            "HTTP/1.1 200 OK\r\n" + kCommonHeaders + "Content-Type: text/html; charset=utf-8\r\n");
  EXPECT_EQ(bodyOf(*page), handler_->page());
  // The save first asked for the catalogue and passed on the base address from it; the final 2 is
  // the number of models. The rejection and the page added no call.
  EXPECT_EQ(fake.recorded(), (std::vector<std::string>{"connectionModels codex vn-x",
                                                       "saveConnection codex https://base.test vn-x m-1 2"}));
}

TEST_F(ServerFixture, HeadAndOptionsAreRefusedAndHeadGetsNoBody) {
  start();
  RawConnection c(port_);
  ASSERT_TRUE(c.send("HEAD / HTTP/1.1\r\nHost: " + address_ + "\r\n\r\n"));
  // The argument tells the reader to expect no body. The length 10 is still that of "Forbidden\n",
  // the body another method would get.
  EXPECT_EQ(c.readReply(true), "HTTP/1.1 403 Forbidden\r\n" + kCommonHeaders +
                                   "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 10\r\n\r\n");
  // Had a body followed the HEAD reply, it would show up in front of this one.
  ASSERT_TRUE(c.send("OPTIONS /models HTTP/1.1\r\nHost: " + address_ + "\r\nOrigin: http://" + address_ +
                     "\r\nAccess-Control-Request-Method: POST\r\n\r\n"));
  std::optional<std::string> options = c.readReply();
  ASSERT_TRUE(options);
  EXPECT_EQ(statusLine(*options), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(bodyOf(*options), "Forbidden\n");
  EXPECT_EQ(fake.recorded(), std::vector<std::string>{});
}

TEST_F(ServerFixture, BodyLimitOnTheWire) {
  start();
  std::string exact = R"({"client":"claude","key":")";
  // The opening text has 26 bytes and the closing quote and brace 2, so 8192 - 26 - 2 = 8164
  // letters bring the body to the limit exactly.
  exact += std::string(8192 - exact.size() - 2, 'k') + R"("})";
  std::string over = R"({"client":"claude","key":")";
  // 26 + 9000 + 2 = 9028 bytes in one JSON value, so the value cannot end within the limit.
  over += std::string(9000, 'k') + R"("})";
  const std::string small = R"({"client":"claude","key":"vn-k"})";

  // An empty `body` skips the body comparison. `closes` says whether the connection must end after
  // the reply or must serve one more request.
  struct Case {
    const char* name;
    std::string request;
    std::string status;
    std::string body;
    bool closes;
  };
  // Splits the 32 bytes of `small` into two chunks to show that the server joins them. Chunk sizes
  // are hexadecimal: "a" for the first 10 bytes and "16" for the other 22. The chunk of size 0
  // ends the body.
  std::string chunked = "POST /models HTTP/1.1\r\nHost: " + address_ + "\r\nOrigin: http://" + address_ +
                        "\r\nX-Velnor-Token: " + kToken + "\r\nTransfer-Encoding: chunked\r\n\r\n" + "a\r\n" +
                        small.substr(0, 10) + "\r\n" +
                        [&] {
                          std::ostringstream size;
                          size << std::hex << small.size() - 10;
                          return size.str();
                        }() +
                        "\r\n" + small.substr(10) + "\r\n0\r\n\r\n";
  // The third case has a complete value followed by bytes beyond the limit: it is answered with
  // 200, yet the connection closes. The chunked case stays below the limit and leaves the
  // connection open.
  const std::vector<Case> cases = {
      {"exactly 8192 bytes", post("/models", exact), "HTTP/1.1 200 OK", "", false},
      {"a value needing more", post("/models", over), "HTTP/1.1 400 Bad Request", "Неверный запрос\n", true},
      {"a small value with 9000 bytes after it", post("/models", small + std::string(9000, ' ') + "[1,2"),
       "HTTP/1.1 200 OK", "", true},
      {"a chunked body", chunked, "HTTP/1.1 200 OK", "", false},
      {"expecting 100-continue", post("/models", small, "Expect: 100-continue\r\n"), "HTTP/1.1 100 Continue", "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection conn(port_);
    ASSERT_TRUE(conn.send(c.request));
    std::optional<std::string> reply = conn.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(statusLine(*reply), c.status);
    if (!c.body.empty()) {
      EXPECT_EQ(bodyOf(*reply), c.body);
    }
    // 100 is an interim reply; the real one follows on the same connection and has to be read
    // before the next request, or the replies would be mixed up.
    if (c.status == "HTTP/1.1 100 Continue") {
      std::optional<std::string> final = conn.readReply();
      ASSERT_TRUE(final);
      EXPECT_EQ(statusLine(*final), "HTTP/1.1 200 OK");
    }
    if (c.closes) {
      EXPECT_NE(reply->find("Connection: close\r\n"), std::string::npos);
      EXPECT_TRUE(conn.closedByServer());
    } else {
      ASSERT_TRUE(conn.send(get("/")));  // the connection is still usable
      std::optional<std::string> page = conn.readReply();
      ASSERT_TRUE(page);
      EXPECT_EQ(statusLine(*page), "HTTP/1.1 200 OK");
    }
  }
}

TEST_F(ServerFixture, BodyWithoutAKnownEndIsRefusedAndTheConnectionClosed) {
  start();
  // The body is itself a whole request: read as the next one, it would get a
  // second reply on the same connection.
  const std::string smuggled = get("/");
  // None of these ends in a plain `chunked`, so nothing marks where the body stops. "xchunked"
  // would pass a bare suffix comparison, and "chunked, identity" a search for the word anywhere.
  for (std::string coding : {"identity", "gzip", "chunked, identity", "xchunked", "chunked;q=1, gzip", ""}) {
    SCOPED_TRACE("Transfer-Encoding: " + coding);
    RawConnection conn(port_);
    ASSERT_TRUE(conn.send("POST /models HTTP/1.1\r\nHost: " + address_ + "\r\nOrigin: http://" + address_ +
                          "\r\nX-Velnor-Token: " + kToken + "\r\nTransfer-Encoding: " + coding + "\r\n\r\n" +
                          smuggled));
    std::optional<std::string> reply = conn.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(statusLine(*reply), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(bodyOf(*reply), "Неверный запрос\n");
    EXPECT_NE(reply->find("Connection: close\r\n"), std::string::npos);
    std::string rest;
    EXPECT_TRUE(conn.closedByServer(&rest));
    // Nothing after the refusal means that the request hidden in the body got no reply.
    EXPECT_EQ(rest, "");
  }
  EXPECT_EQ(fake.recorded(), std::vector<std::string>{});
}

// A gate that a fake service call waits at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  bool open = false;

  // Counts the arrival before waiting, so the test learns that the call is inside. The wait gives
  // up the mutex, which lets release() in, and its condition also covers a gate that was opened
  // earlier.
  void pass() {
    std::unique_lock<std::mutex> hold(m);
    ++arrived;
    cv.notify_all();
    cv.wait(hold, [&] { return open; });
  }
  void awaitArrivals(int n) {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return arrived >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(m);
    // Never set back, so calls that come later pass without stopping.
    open = true;
    cv.notify_all();
  }
};

TEST_F(ServerFixture, PageAndRejectionsAreAnsweredWhileAnActionHoldsTheLock) {
  Gate gate;
  WizardServices services = fake.services();
  // Takes a copy of the original call before the member is replaced; reading the member from
  // inside the new lambda would make it call itself.
  auto catalogue = services.connectionModels;
  services.connectionModels = [&gate, catalogue](const ClientInfo& client, std::string_view key) {
    gate.pass();  // a slow catalogue request
    return catalogue(client, key);
  };
  start({}, services);

  RawConnection slow(port_);
  ASSERT_TRUE(slow.send(post("/models", R"({"client":"codex","key":"vn-x"})")));
  // Makes sure the action is inside the service before the other requests go out; otherwise it
  // might not have started yet and the test would show nothing.
  gate.awaitArrivals(1);

  // While the action waits on the service: the page, a rejection, and a bad body.
  RawConnection other(port_);
  ASSERT_TRUE(other.send(get("/")));
  std::optional<std::string> page = other.readReply();
  ASSERT_TRUE(page);
  EXPECT_EQ(bodyOf(*page), handler_->page());
  ASSERT_TRUE(other.send(get("/models")));
  std::optional<std::string> refused = other.readReply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(bodyOf(*refused), "Forbidden\n");
  // A save for a client that is not accepted has to be turned down before the lock is taken. If it
  // waited for the lock, this reply could not come, because the gate opens only further down.
  ASSERT_TRUE(other.send(post("/save", R"({"client":"vscode"})")));
  std::optional<std::string> bad = other.readReply();
  ASSERT_TRUE(bad);
  EXPECT_EQ(bodyOf(*bad), "Неверный запрос\n");

  gate.release();
  std::optional<std::string> models = slow.readReply();
  ASSERT_TRUE(models);
  EXPECT_EQ(statusLine(*models), "HTTP/1.1 200 OK");
  // Only the catalogue request reached a service; the bad save did not.
  EXPECT_EQ(fake.recorded(), std::vector<std::string>{"connectionModels codex vn-x"});
}

TEST_F(ServerFixture, ActionsSentAtOnceRunOneAfterAnother) {
  // Each save logs its start and end and lingers in between; interleaved
  // actions would show two starts in a row.
  std::mutex m;
  std::vector<std::string> log;
  WizardServices services = fake.services();
  // Copied before the replacement below, which calls it once its own logging is done.
  auto save = services.saveConnection;
  services.saveConnection = [&, save](const ClientInfo& client, std::string_view base, std::string_view key,
                                      std::string_view modelId, const std::vector<Model>& models) {
    {
      std::lock_guard<std::mutex> hold(m);
      log.push_back("start " + std::string(client.id));
    }
    std::this_thread::sleep_for(150ms);  // widens the window an overlap would need
    {
      std::lock_guard<std::mutex> hold(m);
      log.push_back("end " + std::string(client.id));
    }
    return save(client, base, key, modelId, models);
  };
  services.removeConnection = [&](const ClientInfo& client) -> Status {
    std::lock_guard<std::mutex> hold(m);
    log.push_back("remove " + std::string(client.id));
    return {};
  };
  start({}, services);

  const std::vector<std::string> clients = {"claude", "codex", "aider"};
  std::vector<std::unique_ptr<RawConnection>> connections;
  // All requests are sent, each on its own connection, before any reply is read, so they can
  // overlap in the server.
  for (const std::string& client : clients) {
    connections.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(
        connections.back()->send(post("/save", R"({"client":")" + client + R"(","key":"vn-k","model":"m-1"})")));
  }
  connections.push_back(std::make_unique<RawConnection>(port_));
  ASSERT_TRUE(connections.back()->send(post("/disconnect", R"({"client":"continue"})")));
  for (auto& c : connections) {
    std::optional<std::string> reply = c->readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(bodyOf(*reply), R"({"ok":true})");
  }
  // Three saves with two entries each and one removal make seven. All replies have arrived, so no
  // service call is still writing to the log.
  ASSERT_EQ(log.size(), 7u);
  // Accepts the actions in whatever order they ran. A removal may stand between two saves but not
  // inside one: each start must be followed directly by the end for the same client, whose name
  // begins after the 6 characters of "start ".
  for (std::size_t i = 0; i < log.size();) {
    if (log[i].rfind("remove", 0) == 0) {
      ++i;
      continue;
    }
    ASSERT_EQ(log[i].rfind("start ", 0), 0u) << i;
    ASSERT_EQ(log[i + 1], "end " + log[i].substr(6)) << "actions interleaved at " << i;
    i += 2;
  }
}

TEST_F(ServerFixture, DeadlinesCutSlowAndIdleClients) {
  // Short limits keep the test quick, and three different values let each stage have its own.
  ServerDeadlines deadlines;
  deadlines.header = 200ms;
  deadlines.request = 400ms;
  deadlines.idle = 300ms;
  start(deadlines);

  struct Case {
    const char* name;
    std::string sent;
    bool answeredFirst;
  };
  // The third case drops the last 4 bytes of the body while Content-Length still announces all of
  // them, so the server is left waiting. Only the last case gets a reply, and it must be read
  // before the wait for the close.
  const std::vector<Case> cases = {
      {"sends nothing", "", false},
      {"stops in the middle of the head", "GET / HTTP/1.1\r\nHo", false},
      {"stops in the middle of the body",
       post("/models", R"({"client":"codex"})").substr(0, post("/models", R"({"client":"codex"})").size() - 4), false},
      {"stays idle after a reply", get("/"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection conn(port_);
    ASSERT_TRUE(conn.send(c.sent));
    if (c.answeredFirst) {
      ASSERT_TRUE(conn.readReply());
    }
    std::string rest;
    // `rest` collects whatever arrives before the close, so an error reply sent ahead of the cut
    // would show up here.
    EXPECT_TRUE(conn.closedByServer(&rest));
    EXPECT_EQ(rest, "");  // cut without a reply
  }

  // A client that trickles its head one byte at a time is cut too, before it is
  // done, however steadily it sends.
  RawConnection trickle(port_);
  // The padding keeps the loop sending for more than 4 seconds if nothing stops it: 4096 pauses of
  // at least 1 ms, over ten times the longest deadline set above.
  const std::string request = get("/") + std::string(4096, ' ');
  bool cut = false;
  for (char byte : request) {
    if (!trickle.send(std::string_view(&byte, 1))) {
      cut = true;
      break;
    }
    // The pause is far below each deadline, so a limit that started afresh with every byte would
    // never run out.
    std::this_thread::sleep_for(1ms);
  }
  // The cut may show as a failed send or only as a close found after the loop, so either one
  // counts.
  EXPECT_TRUE(cut || trickle.closedByServer());
}

TEST_F(ServerFixture, OversizedHeadClosesTheConnection) {
  start();
  RawConnection c(port_);
  ASSERT_TRUE(
      c.send("GET / HTTP/1.1\r\nHost: " + address_ + "\r\nX-Filler: " + std::string(kHeaderLimit, 'x') + "\r\n\r\n"));
  std::string rest;
  EXPECT_TRUE(c.closedByServer(&rest));
  // The connection ends without any reply, not even an error status.
  EXPECT_EQ(rest, "");
}

}  // namespace
}  // namespace velnor
