#include "service/http_client.h"

#include <algorithm>
#include <vector>

#include "base/settings.h"
#include "service/curl_library.h"

namespace velnor::http {

// Also covers a libcurl that cannot be loaded or initialised, and a reply cut off part-way.
const Sentinel errUnreachable{"сервис недоступен"};
const Sentinel errBadAddress{"неверный адрес сервиса"};

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A probe reads at most this much of a reply body to keep its connection
// reusable; a longer body is cut, which only costs that connection.
constexpr std::size_t kProbeDrainLimit = std::size_t{64} * 1024;

// One request in flight on the client's multi handle.
struct Transfer {
  const CurlApi* api = nullptr;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // Set only after multi_add_handle succeeded, so the destructor detaches only what was attached.
  bool added = false;

  bool done = false;
  CURLcode result = CURLE_OK;
  bool headersDone = false;  // the final header block has arrived
  long status = 0;
  bool stopped = false;  // the program ended the read on purpose

  bool keepBody = false;  // false: a probe, whose body is only drained
  // Most body bytes taken: counted in `drained` for a probe, stored in `body` otherwise.
  std::size_t cap = 0;
  std::size_t drained = 0;
  std::string body;
  long bodyStatus = 0;  // 0: read the body of any status
  // Borrowed from the caller's options, which must outlive the transfer.
  const std::function<bool(std::string_view)>* complete = nullptr;

  Transfer() = default;
  // libcurl holds raw pointers to this object, so it must stay at one address.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // Destroying a transfer still in flight cuts it off. The easy handle leaves the multi handle
  // before it is freed, and the header list goes last because libcurl does not copy it.
  ~Transfer() {
    if (easy != nullptr) {
      if (added) api->multi_remove_handle(multi, easy);
      api->easy_cleanup(easy);
    }
    if (headers != nullptr) api->slist_free_all(headers);
  }
};

// libcurl calls this for each header line; an empty line closes a block. After a 100 block the
// code is 100 and nothing is recorded; the 200 block that follows sets headersDone.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    t.api->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {  // 1xx blocks are followed by the real one
      t.headersDone = true;
      t.status = code;
      // With bodyStatus 200 and a 404 reply the body is not wanted. Returning 0 instead of n makes
      // libcurl abort with a write error, and `stopped` marks that as intended.
      if (t.bodyStatus != 0 && code != t.bodyStatus) {
        t.stopped = true;
        return 0;
      }
    }
  }
  return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!t.keepBody) {
    t.drained += n;
    if (t.drained > t.cap) {
      t.stopped = true;
      return 0;
    }
    return n;
  }
  // body.size() never exceeds the cap, so the subtraction cannot wrap. With a cap of 100 and 90
  // bytes held, a piece of 30 adds 10 and ends the transfer.
  size_t take = std::min(n, t.cap - t.body.size());
  t.body.append(data, take);
  // The callback sees only the newly added piece, not the whole body, so it must itself remember
  // what it needs from earlier pieces.
  bool enough = t.complete != nullptr && *t.complete && (*t.complete)(std::string_view(data, take));
  if (enough || t.body.size() >= t.cap) {
    t.stopped = true;
    return 0;  // ends the transfer; nothing beyond the cap is ever buffered
  }
  return n;
}

// easy_setopt is variadic and reads a long for these options; the typed parameter converts plain
// int literals, which would otherwise be passed with the wrong size on some platforms.
void setOption(const CurlApi& api, CURL* easy, CURLoption option, long value) { api.easy_setopt(easy, option, value); }

}  // namespace

// Must outlive its transfers, whose destructors still use the multi handle; both request methods
// hold them as locals.
struct Client::State {
  const CurlApi* api = nullptr;
  CURLM* multi = nullptr;
  // When set, `multi` is null and `api` may be, so the request methods check this first.
  std::optional<Error> loadError;

  State() {
    auto loaded = loadCurl();
    if (!loaded) {
      loadError = loaded.error();
      return;
    }
    api = *loaded;
    multi = api->multi_init();
    if (multi == nullptr) loadError = Error(errUnreachable, "libcurl: не удалось начать сеанс");
  }
  ~State() {
    if (multi != nullptr) api->multi_cleanup(multi);
  }

  // Prepares and starts a GET of `url`. A transfer that cannot even be set up
  // is returned already done, as a failure.
  std::unique_ptr<Transfer> start(const std::string& url, milliseconds timeout, const std::string& bearer) {
    auto t = std::make_unique<Transfer>();
    t->api = api;
    t->multi = multi;
    t->easy = api->easy_init();
    if (t->easy == nullptr) {
      t->done = true;
      t->result = CURLE_FAILED_INIT;
      return t;
    }
    CURL* e = t->easy;
    api->easy_setopt(e, CURLOPT_URL, url.c_str());
    api->easy_setopt(e, CURLOPT_HTTPGET, 1L);
    setOption(*api, e, CURLOPT_NOSIGNAL, 1);
    // A redirect is itself the answer, so the bearer key is not carried on to another address.
    setOption(*api, e, CURLOPT_FOLLOWLOCATION, 0);
    setOption(*api, e, CURLOPT_SSL_VERIFYPEER, 1);
    // 2 demands that the certificate match the host name.
    setOption(*api, e, CURLOPT_SSL_VERIFYHOST, 2);
    std::string ca(caBundle());
    if (!ca.empty()) api->easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    if (api->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK) {
      setOption(*api, e, CURLOPT_PROTOCOLS, CURLPROTO_HTTPS);  // libcurl before 7.85
    }
    // Covers the whole transfer, body included; libcurl takes 0 as no limit.
    api->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    api->easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    api->easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    api->easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    api->easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    // Lets perform() find the Transfer that a finished easy handle belongs to.
    api->easy_setopt(e, CURLOPT_PRIVATE, t.get());
    // A proxy's own reply to CONNECT is not the service's answer.
    setOption(*api, e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1);
    if (!bearer.empty()) {
      std::string header = "Authorization: Bearer " + bearer;
      t->headers = api->slist_append(nullptr, header.c_str());
      if (t->headers == nullptr) {
        t->done = true;
        t->result = CURLE_OUT_OF_MEMORY;
        return t;
      }
      api->easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    }
    // Nothing is sent yet: callers can still fill in the cap and body settings before the first
    // perform().
    if (api->multi_add_handle(multi, e) != CURLM_OK) {
      t->done = true;
      t->result = CURLE_FAILED_INIT;
      return t;
    }
    t->added = true;
    return t;
  }

  // Lets libcurl make progress and records the transfers that finished.
  void perform() {
    int running = 0;
    // Advances every transfer on the handle; the header and body callbacks run inside this call,
    // on this thread.
    api->multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = api->multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* owner = nullptr;
      api->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
      if (owner == nullptr) continue;
      auto* t = reinterpret_cast<Transfer*>(owner);
      t->done = true;
      t->result = msg->data.result;
    }
  }

  // Waits for network activity or `limit`, whichever comes first. libcurl
  // shortens the wait to its own next time-out.
  void wait(milliseconds limit) {
    int ready = 0;
    // Longer waits are cut to a second, which is enough because the callers loop: 5000 ms becomes
    // 1000, and a negative value becomes 0.
    int ms = static_cast<int>(std::clamp<long long>(limit.count(), 0, 1000));
    if (api->multi_poll != nullptr) {
      api->multi_poll(multi, nullptr, 0, ms, &ready);
    } else {
      // multi_wait may return at once when there is no socket to watch; the callers' loops then
      // simply go round again.
      api->multi_wait(multi, nullptr, 0, ms, &ready);
    }
  }

  void runUntilDone(Transfer& t) {
    // `t` must be attached or already done, since only perform() can end the loop; the transfer's
    // own time limit bounds it.
    perform();
    while (!t.done) {
      wait(milliseconds(1000));
      perform();
    }
  }
};

Client::Client() : state_(std::make_unique<State>()) {}
Client::~Client() = default;

std::optional<std::size_t> Client::firstAnswering(std::span<const std::string> urls, milliseconds timeout,
                                                  milliseconds headStart) {
  State& s = *state_;
  if (s.loadError || urls.empty()) return std::nullopt;

  std::vector<std::unique_ptr<Transfer>> probes;
  Clock::time_point lastStart;
  auto startNext = [&] {
    // probes[i] belongs to urls[i], so the size of the list is the next address to start.
    auto t = s.start(urls[probes.size()], timeout, std::string());
    t->keepBody = false;
    t->cap = kProbeDrainLimit;
    t->bodyStatus = 0;
    probes.push_back(std::move(t));
    lastStart = Clock::now();
  };

  startNext();
  for (;;) {
    s.perform();

    // Decide in list order: an address counts only once every earlier one failed.
    std::optional<std::size_t> winner;
    bool pending = false;
    for (std::size_t i = 0; i < urls.size(); ++i) {
      // If address 1 has answered while address 0 is still in flight, the scan stops at 0 and 1
      // has to wait. An address not yet started counts as pending too.
      if (i >= probes.size() || (!probes[i]->done && !probes[i]->headersDone)) {
        pending = true;
        break;
      }
      if (probes[i]->headersDone) {
        winner = i;
        break;
      }
    }
    if (winner) {
      for (std::size_t i = 0; i < probes.size(); ++i) {
        // Leaves null entries behind, which is fine only because the function returns without
        // another pass.
        if (i != *winner) probes[i].reset();  // cuts later probes still in flight
      }
      s.runUntilDone(*probes[*winner]);  // drains the small body: the connection stays reusable
      return winner;
    }
    // Every address was started and failed before its headers arrived.
    if (!pending) return std::nullopt;

    bool allStartedFailed =
        std::all_of(probes.begin(), probes.end(), [](const auto& t) { return t->done && !t->headersDone; });
    auto sinceStart = std::chrono::duration_cast<milliseconds>(Clock::now() - lastStart);
    // With a head start of 300 ms the second probe starts at 300, or at 50 if the first fails
    // then. A later probe's failure does not hurry the next one while an earlier probe is still
    // running.
    if (probes.size() < urls.size() && (allStartedFailed || sinceStart >= headStart)) {
      startNext();
      continue;
    }
    // The difference is positive here, as an elapsed head start was handled above.
    s.wait(probes.size() < urls.size() ? headStart - sinceStart : milliseconds(1000));
  }
}

Result<Reply> Client::get(const std::string& url, const GetOptions& options) {
  State& s = *state_;
  if (s.loadError) return *s.loadError;

  auto t = s.start(url, options.timeout, options.bearer);
  t->keepBody = true;
  t->cap = options.cap;
  t->bodyStatus = options.bodyStatus;
  t->complete = &options.complete;
  if (!t->done) s.runUntilDone(*t);

  // No final header block arrived, so there is no status to report.
  if (!t->headersDone) {
    if (t->result == CURLE_URL_MALFORMAT || t->result == CURLE_UNSUPPORTED_PROTOCOL) {
      return Error(errBadAddress, "неверный адрес сервиса \"" + url + "\"");
    }
    return Error(errUnreachable, std::string("запрос не удался: ") + s.api->easy_strerror(t->result));
  }
  // Must precede the check below: onHeader aborted this transfer, so its result is an error
  // although the status is valid.
  if (options.bodyStatus != 0 && t->status != options.bodyStatus) return Reply{t->status, std::string()};
  // A deliberate stop also ends in a libcurl error, but its body is kept. A time-out or lost
  // connection part-way discards what was read.
  if (t->result != CURLE_OK && !t->stopped) {
    return Error(errUnreachable, std::string("ответ прерван: ") + s.api->easy_strerror(t->result));
  }
  return Reply{t->status, std::move(t->body)};
}

}  // namespace velnor::http
