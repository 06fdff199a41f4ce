// The HTTPS client against the service stand-in: body limits, statuses whose
// body is not read, and the refusals that keep requests safe.
#include "service/http_client.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/settings.h"
#include "support/standin_server.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated initializers name only what changes

namespace velnor::http {
namespace {

using std::chrono::milliseconds;
using velnor::support::StandinOptions;
using velnor::support::StandinServer;
using velnor::support::StandinTail;

// GoogleTest builds a new fixture for each test, so every test gets its own server and neither its
// configuration nor its request count carries over.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and keeps the test body from running, so no test dereferences
    // the server_ that is still null here.
    if (caBundle().empty()) GTEST_SKIP() << "needs the test certificate authority (-DVELNOR_TEST_SERVICE=ON)";
    auto started = StandinServer::start(0);  // a port the system chooses: none of the build's candidates
    ASSERT_TRUE(started.ok()) << started.error().text();
    server_ = std::move(started.value());
  }

  std::string url() const { return server_->origin() + "/v1/models"; }

  // The cap is the only thing the tests vary: it is the largest number of body bytes a reply may
  // hold. The timeout bounds a request whose body would otherwise never end.
  static GetOptions options(std::size_t cap) {
    GetOptions o;
    o.timeout = milliseconds(5000);
    o.bearer = "vn-client-test";
    o.cap = cap;
    return o;
  }

  std::unique_ptr<StandinServer> server_;
};

TEST_F(HttpClientTest, EndlessBodyIsCutAtTheCap) {
  server_->configure({.body = "{", .tail = StandinTail::endless, .tailByte = 'y'});
  Client client;
  // 1 MiB plus 3 is 1048579 bytes, deliberately not a round size. The expected body is the opening
  // brace and 1048578 fill bytes, so one byte too many or too few fails the comparison.
  constexpr std::size_t cap = 1024 * 1024 + 3;
  auto reply = client.get(url(), options(cap));
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "{" + std::string(cap - 1, 'y'));
}

TEST_F(HttpClientTest, BodyBelowTheCapIsReadWhole) {
  server_->configure({.body = "0123456789"});
  Client client;
  // Eleven is one more than the ten bytes sent, so the body ends before the cap is reached. With a
  // cap of 4 the same body comes back as its first four bytes, and the result is still ok: being
  // cut is not an error.
  auto whole = client.get(url(), options(11));
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(whole->body, "0123456789");
  auto cut = client.get(url(), options(4));
  ASSERT_TRUE(cut.ok()) << cut.error().text();
  EXPECT_EQ(cut->body, "0123");
}

TEST_F(HttpClientTest, OtherStatusesComeBackWithoutTheirBody) {
  // A 404 still counts as an ok result, so callers have to look at the status themselves. The
  // seven bytes of "missing" would fit under the cap of 100, which means the empty body comes from
  // the status and not from the limit.
  server_->configure({.status = 404, .body = "missing", .tail = StandinTail::trickle});
  Client client;
  auto reply = client.get(url(), options(100));
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, "");
}

TEST_F(HttpClientTest, RefusesACertificateForAnotherName) {
  // The stand-in's certificate names 127.0.0.1 only.
  Client client;
  auto reply = client.get("https://localhost:47611/v1/models", options(100));
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(reply.error().is(errUnreachable)) << reply.error().text();
  EXPECT_EQ(server_->requests(), 0);
}

TEST_F(HttpClientTest, FirstAnsweringIsNothingWhenNoAddressAnswers) {
  Client client;
  std::vector<std::string> urls = {"https://127.0.0.1:47612/v1/models", "https://127.0.0.1:47613/v1/models"};
  EXPECT_EQ(client.firstAnswering(urls, milliseconds(1000), milliseconds(100)), std::nullopt);
  // The live server goes last, behind two addresses that gave no answer, so the expected result is
  // its zero-based position in the list, 2.
  urls.push_back(url());
  EXPECT_EQ(client.firstAnswering(urls, milliseconds(1000), milliseconds(100)), std::optional<std::size_t>(2));
}

}  // namespace
}  // namespace velnor::http
