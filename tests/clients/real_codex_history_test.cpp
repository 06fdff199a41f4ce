// The Codex history round trip with the real Codex, pinned in package-lock.json
// beside this file: the real Codex makes the user's official ~/.codex against
// the service stand-in (threads from `exec`, one resumed, one archived, one
// named, pinned and given a goal through `codex app-server`, the way Codex
// Desktop drives it); `velnor desktop open codex` (the test build's recording
// open command) imports it; then the real Codex runs on the isolated home and
// must list the threads, resume one with the saved key and model, pin one,
// and a thread it deletes must stay deleted through the next open. The
// official home must not change by a byte.
//
// Like the other real-client tests it runs in a private network namespace and
// skips, saying why, where the client is not installed or no namespace can be made.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/codex_home.h"
#include "support/private_network.h"
#include "support/run_binary.h"
#include "support/standin_server.h"
#include "support/temp_home.h"
#include "support/tree_changes.h"
#include "support/tree_snapshot.h"

#ifndef VELNOR_CLIENTS_DIR
#error "VELNOR_CLIENTS_DIR must name the folder of the pinned clients"
#endif

namespace velnor {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kKey = "vn-real-codex-history-key";      // the saved connection's key
constexpr const char* kVendorKey = "vn-users-own-vendor-key";  // what the official Codex used
constexpr const char* kModel = "gpt-5";
constexpr const char* kPinned = "01984de2-8f74-7c91-a3b2-5c5e937cf318";  // Codex's built-in section
const std::string kClientsDir = VELNOR_CLIENTS_DIR;
const std::string kCodex = kClientsDir + "/node_modules/.bin/codex";
const std::string kCertificate = std::string(VELNOR_TEST_CA_DIR) + "/ca.pem";

std::optional<std::string> codexMissing() {
  const std::optional<std::string> lock = support::readFile(kClientsDir + "/package-lock.json");
  if (!lock || support::readFile(kClientsDir + "/node_modules/.velnor-lock") != lock) {
    return "the real clients are not installed from " + kClientsDir +
           "/package-lock.json; scripts/install-deps.sh --test installs them from the npm registry";
  }
  support::RunOptions options;
  options.env = {"HOME=/nonexistent", "PATH=/usr/local/bin:/usr/bin:/bin"};
  const support::RunResult version = support::runProgram(kCodex, {"--version"}, options);
  if (version.exitCode != 0) return "codex does not run here: " + version.out + version.err;
  return std::nullopt;
}

// `codex app-server` on its standard streams: one JSON-RPC request at a time.
class AppServer {
 public:
  AppServer(const Strings& env, const std::string& cwd) {
    int in[2], out[2];
    if (!support::cloexecPipe(in) || !support::cloexecPipe(out)) return;
    pid_ = support::spawnProgram(kCodex, {"app-server"}, env, in[0], out[1], -1, cwd);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (pid_ > 0)
      request("initialize",
              json::Value::object({{"clientInfo", json::Value::object({{"name", json::Value::string("velnor-test")},
                                                                       {"version", json::Value::string("1")}})}}));
    send("{\"jsonrpc\":\"2.0\",\"method\":\"initialized\"}\n");
  }
  ~AppServer() {
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(50'000);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    if (from_ >= 0) ::close(from_);
  }

  // The whole response (with "result" or "error"), or an empty object when
  // none came within a minute.
  json::Value request(const std::string& method, json::Value params) {
    const int id = ++lastId_;
    send(json::encode(json::Value::object({{"jsonrpc", json::Value::string("2.0")},
                                           {"id", json::Value::number(id)},
                                           {"method", json::Value::string(method)},
                                           {"params", std::move(params)}}),
                      json::Style::Compact) +
         "\n");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      std::optional<std::string> line = readLine(until);
      if (!line) break;
      auto message = json::parseFirst(*line);
      if (!message.ok()) continue;
      const json::Value* got = json::member(*message, "id");
      if (got != nullptr && json::encode(*got, json::Style::Compact) == std::to_string(id) &&
          (json::member(*message, "result") != nullptr || json::member(*message, "error") != nullptr)) {
        return *message;
      }
    }
    return json::Value::object({});
  }

 private:
  void send(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(to_, text.data() + at, text.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  std::optional<std::string> readLine(std::chrono::steady_clock::time_point until) {
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int lastId_ = 0;
  std::string buffer_;
};

json::Value object(std::initializer_list<std::pair<std::string, std::string>> members) {
  json::Value value = json::Value::object({});
  for (const auto& [name, text] : members) value.add(name, json::Value::string(text));
  return value;
}

std::string resultText(const json::Value& response) { return json::encode(response, json::Style::Compact); }

// thread/list over every source and provider (Codex lists only interactive
// sources by default, and `exec` made these threads).
json::Value listParams(bool archived, const char* section = nullptr) {
  json::Value kinds = json::Value::array();
  for (const char* kind : {"cli", "vscode", "exec", "appServer"}) kinds.push(json::Value::string(kind));
  json::Value params = json::Value::object({{"archived", json::Value::boolean(archived)},
                                            {"sourceKinds", std::move(kinds)},
                                            {"modelProviders", json::Value::array()}});
  if (section != nullptr) params.add("sectionId", json::Value::string(section));
  return params;
}

bool succeeded(const json::Value& response) { return json::member(response, "result") != nullptr; }

// The ids of a thread/list answer, in its order.
Strings listedIds(const json::Value& response) {
  Strings ids;
  const json::Value* result = json::member(response, "result");
  const json::Value* data = result ? json::member(*result, "data") : nullptr;
  if (data == nullptr) return ids;
  for (const json::Value& thread : data->items()) {
    std::string id;
    (void)json::readString(thread, "id", id);
    ids.push_back(id);
  }
  return ids;
}

class RealCodexHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> why = codexMissing()) GTEST_SKIP() << *why;
    if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
    support::StandinOptions options;
    options.replyText = "stand-in reply";
    auto started = support::StandinServer::start(support::kCandidatePorts[0], options);
    ASSERT_TRUE(started.ok()) << started.error().text();
    standin_ = std::move(started).value();
  }

  Strings environment(const Strings& more) const {
    Strings env = {
        "HOME=" + home_.path(), "PATH=/usr/local/bin:/usr/bin:/bin",   "TMPDIR=" + scratch_.path(),    "TERM=dumb",
        "LANG=C.UTF-8",         "NODE_EXTRA_CA_CERTS=" + kCertificate, "SSL_CERT_FILE=" + kCertificate};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  // The user's own Codex on the official home, signed in with a key of the user's own.
  Strings officialEnvironment() const { return environment({"CODEX_API_KEY=" + std::string(kVendorKey)}); }
  // Codex as Codex Desktop runs it on the isolated profile.
  Strings isolatedEnvironment() const { return environment({"CODEX_HOME=" + isolatedHome()}); }

  support::RunResult codex(const Strings& args, const Strings& env) const {
    support::RunOptions options;
    options.env = env;
    options.cwd = project_.path();
    options.timeoutSeconds = 180;
    return support::runProgram(kCodex, args, options);
  }

  support::RunResult velnor(const Strings& args) const {
    support::RunOptions options;
    options.env = environment({});
    options.timeoutSeconds = 120;
    return support::runVelnor(args, options);
  }

  std::string officialHome() const { return home_.join(".codex"); }
  std::string profile() const { return home_.join(".velnor/codex/desktop"); }
  std::string isolatedHome() const { return profile() + "/codex-home"; }

  support::TempDir home_;
  support::TempDir project_;
  support::TempDir scratch_;
  std::unique_ptr<support::StandinServer> standin_;
};

TEST_F(RealCodexHistory, ImportedThreadsBehaveAsCodexsOwnAndDeletedOnesStayDeleted) {
  // The official home, made by the real Codex.
  support::writeFile(officialHome() + "/config.toml",
                     std::string("model = \"") + kModel + "\"\nopenai_base_url = \"" + standin_->origin() + "/v1\"\n");
  for (const char* prompt : {"first official prompt", "second official prompt", "third official prompt"}) {
    const support::RunResult r = codex({"exec", "--skip-git-repo-check", prompt}, officialEnvironment());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  const support::RunResult resumed =
      codex({"exec", "--skip-git-repo-check", "resume", "--last", "official resume prompt"}, officialEnvironment());
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  // Oldest first: the first thread is archived, the second named, pinned and given a goal.
  const Strings threads =
      support::queryRows(officialHome() + "/state_5.sqlite", "SELECT id FROM threads ORDER BY created_at, id");
  ASSERT_EQ(threads.size(), 3u);
  const std::string archived = threads[0], pinned = threads[1], third = threads[2];
  {
    AppServer app(officialEnvironment(), project_.path());
    for (auto [method, params] : std::vector<std::pair<std::string, json::Value>>{
             {"thread/name/set", object({{"threadId", pinned}, {"name", "Named by the user"}})},
             {"thread/section/move", object({{"threadId", pinned}, {"sectionId", kPinned}})},
             {"thread/goal/set",
              object({{"threadId", pinned}, {"objective", "Finish the round trip"}, {"status", "paused"}})},
             {"thread/archive", object({{"threadId", archived}})}}) {
      const json::Value response = app.request(method, std::move(params));
      ASSERT_TRUE(succeeded(response)) << method << ": " << resultText(response);
    }
  }
  std::map<std::string, json::Value> officialLists;
  {
    AppServer app(officialEnvironment(), project_.path());
    officialLists["active"] = app.request("thread/list", listParams(false));
    officialLists["archived"] = app.request("thread/list", listParams(true));
  }
  ASSERT_EQ(listedIds(officialLists["active"]), (Strings{third, pinned})) << resultText(officialLists["active"]);
  ASSERT_EQ(listedIds(officialLists["archived"]), Strings{archived});
  // Every file of the official home, -wal and -shm included, from here on.
  const auto official = support::snapshotTree(officialHome());

  // `velnor desktop open codex` imports it.
  support::writeFile(home_.join(".velnor/codex/connection.json"),
                     std::string("{\n  \"key\": \"") + kKey + "\",\n  \"model\": \"" + kModel + "\"\n}", 0600);
  support::RunResult open = velnor({"desktop", "open", "codex"});
  ASSERT_EQ(open.exitCode, 0) << open.out << open.err;
  const std::string log = support::readFile(profile() + "/history-import.log").value_or("");
  EXPECT_NE(log.find(" imported=3 existing=0 skipped=0 deferred=0\n"), std::string::npos) << log;
  EXPECT_EQ(support::changedEntries(official, support::snapshotTree(officialHome())), Strings{});

  // The real Codex on the isolated home: the same listings, Codex's Pinned
  // section with the pinned thread in it, the goal, and the name.
  {
    AppServer app(isolatedEnvironment(), project_.path());
    EXPECT_EQ(listedIds(app.request("thread/list", listParams(false))), (Strings{third, pinned}));
    EXPECT_EQ(listedIds(app.request("thread/list", listParams(true))), Strings{archived});
    const json::Value sections = app.request("threadSection/list", json::Value::object({}));
    EXPECT_NE(resultText(sections).find(kPinned), std::string::npos) << resultText(sections);
    EXPECT_EQ(listedIds(app.request("thread/list", listParams(false, kPinned))), Strings{pinned});
    const json::Value goal = app.request("thread/goal/get", object({{"threadId", pinned}}));
    EXPECT_NE(resultText(goal).find("Finish the round trip"), std::string::npos) << resultText(goal);
    const json::Value moved = app.request("thread/section/move", object({{"threadId", third}, {"sectionId", kPinned}}));
    EXPECT_TRUE(succeeded(moved)) << resultText(moved);
  }
  EXPECT_NE(support::readFile(isolatedHome() + "/session_index.jsonl").value_or("").find("Named by the user"),
            std::string::npos);

  // Resuming an imported thread by id sends the earlier turns to the service
  // with the saved key and model.
  const std::size_t before = standin_->recorded().size();
  const support::RunResult resume =
      codex({"exec", "--skip-git-repo-check", "resume", third, "isolated resume prompt"}, isolatedEnvironment());
  ASSERT_EQ(resume.exitCode, 0) << resume.out << resume.err;
  const std::vector<support::StandinRequest> requests = standin_->recorded();
  int modelRequests = 0;
  for (std::size_t i = before; i < requests.size(); ++i) {
    const support::StandinRequest& q = requests[i];
    if (q.method != "POST" || q.target.rfind("/v1/responses", 0) != 0) continue;
    ++modelRequests;
    std::string authorization, model;
    for (const auto& [name, value] : q.headers) {
      if (name == "authorization" || name == "Authorization") authorization = value;
    }
    if (auto body = json::parseFirst(q.body); body.ok()) (void)json::readString(*body, "model", model);
    EXPECT_EQ(authorization, std::string("Bearer ") + kKey);
    EXPECT_EQ(model, kModel);
    EXPECT_NE(q.body.find("third official prompt"), std::string::npos)
        << "no earlier turn in " << q.body.substr(0, 400);
    EXPECT_NE(q.body.find("isolated resume prompt"), std::string::npos);
  }
  EXPECT_GE(modelRequests, 1);

  // A thread deleted on the isolated home stays deleted through the next open.
  const support::RunResult deleted = codex({"delete", "--force", pinned}, isolatedEnvironment());
  ASSERT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
  open = velnor({"desktop", "open", "codex"});
  ASSERT_EQ(open.exitCode, 0) << open.out << open.err;
  const std::string again = support::readFile(profile() + "/history-import.log").value_or("");
  EXPECT_NE(again.find(" imported=0 existing=0 skipped=0 deferred=0\n"), std::string::npos) << again;
  EXPECT_EQ(support::queryRows(isolatedHome() + "/state_5.sqlite",
                               "SELECT count(*) FROM threads WHERE id = '" + pinned + "'"),
            Strings{"0"});
  EXPECT_EQ(support::changedEntries(official, support::snapshotTree(officialHome())), Strings{});
}

}  // namespace
}  // namespace velnor
