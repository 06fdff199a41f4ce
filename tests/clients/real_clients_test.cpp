// `velnor run` with the real Claude Code, Codex, OpenCode, Qwen Code, Continue
// CLI, GitHub Copilot CLI, Pi and Cline, pinned in package-lock.json beside this
// file and installed by scripts/install-deps.sh --test, against the service
// stand-in. The home directory holds the user's own configuration of the
// clients, pointing elsewhere and carrying credentials of the user's own, as real
// users' machines do; the shell exports more of the same. The run must still put
// every model request on the stand-in with the saved key and model, and no
// request may carry any of the user's own credentials.
//
// The test program runs in a private network namespace of its own, so the
// clients reach the stand-in (on the test build's loopback candidates) and
// nothing else. There every name a client looks up is answered with the loopback
// address, and a second stand-in on port 443 plays every other host: it records
// each connection and request and answers 404 at once, so a client that calls
// its vendor is seen doing so, and goes on without hanging. Where the clients
// are not installed or no namespace can be made, it skips and says why.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.h"
#include "support/name_server.h"
#include "support/private_network.h"
#include "support/run_binary.h"
#include "support/standin_server.h"
#include "support/temp_home.h"
#include "support/terminal_session.h"

#ifndef VELNOR_CLIENTS_DIR
#error "VELNOR_CLIENTS_DIR must name the folder of the pinned clients"
#endif

namespace velnor {
namespace {

using support::StandinRequest;
using Strings = std::vector<std::string>;

constexpr const char* kKey = "vn-real-clients-key";
constexpr const char* kPrompt = "Greet the Velnor test";
constexpr const char* kReply = "Velnor stand-in says hello";
const std::string kClientsDir = VELNOR_CLIENTS_DIR;
const std::string kCertificate = std::string(VELNOR_TEST_CA_DIR) + "/ca.pem";

// Credentials of the user's own, planted in the home directory and the shell.
// None of them may leave with any request.
const Strings kUserSecrets = {
    "sk-ant-helper-USERSECRET",
    "user-auth-token-USERSECRET",
    "user-custom-header-USERSECRET",
    "x-user-header-USERSECRET",
    "sk-ant-exported-USERSECRET",
    "AKIAUSERSECRET",
    "aws-secret-USERSECRET",
    "sk-openai-exported-USERSECRET",
    "user-provider-USERSECRET",
    "sk-codex-login-USERSECRET",
    "codex-header-USERSECRET",
    "opencode-user-USERSECRET",
    "qwen-user-USERSECRET",
    "dotenv-USERSECRET",
    "continue-user-USERSECRET",
    "gho_ghtoken_USERSECRET",
    "gho_githubtoken_USERSECRET",
    "gho_copilottoken_USERSECRET",
    "copilot-bearer-USERSECRET",
    "copilot-command-USERSECRET",
    "copilot-header-USERSECRET",
    "copilot-providers-USERSECRET",
    "ghes-token-USERSECRET",
    "pi-user-USERSECRET",
    "pi-auth-USERSECRET",
    "pi-command-USERSECRET",
    "cline-user-USERSECRET",
};

// The provider switches that would send Claude Code's requests elsewhere. Each
// case turns one of them on, in the user's settings file and in the shell: with
// several on at once, one (the gateway) can mask what the others would do.
const Strings kProviderSwitches = {
    "CLAUDE_CODE_USE_ANTHROPIC_AWS", "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD",
    "CLAUDE_CODE_USE_BEDROCK",       "CLAUDE_CODE_USE_FOUNDRY",
    "CLAUDE_CODE_USE_GATEWAY",       "CLAUDE_CODE_USE_MANTLE",
    "CLAUDE_CODE_USE_VERTEX",
};

const char* const kCustomHeaders =
    "Authorization: Bearer user-custom-header-USERSECRET\nX-User-Header: x-user-header-USERSECRET";

// The user's ~/.claude/settings.json: another provider switched on, another
// address, token, model and helper, and headers of the user's own.
std::string claudeUserSettings(const std::string& providerSwitch) {
  return "{\n"
         "  \"apiKeyHelper\": \"echo sk-ant-helper-USERSECRET\",\n"
         "  \"env\": {\"" +
         providerSwitch +
         "\": \"1\", "
         "\"ANTHROPIC_BASE_URL\": \"https://user-gateway.invalid\", "
         "\"ANTHROPIC_AUTH_TOKEN\": \"user-auth-token-USERSECRET\", "
         "\"ANTHROPIC_CUSTOM_HEADERS\": " +
         json::quote(kCustomHeaders) +
         ", "
         "\"ANTHROPIC_MODEL\": \"claude-user-model\", \"AWS_REGION\": \"us-east-1\"},\n"
         "  \"model\": \"claude-user-model\"\n"
         "}\n";
}

constexpr const char* kCodexUserConfig =
    "model = \"user-model\"\n"
    "model_provider = \"userprov\"\n"
    "\n"
    "[model_providers.userprov]\n"
    "name = \"User provider\"\n"
    "base_url = \"https://user-provider.invalid/v1\"\n"
    "env_key = \"USER_PROVIDER_KEY\"\n"
    "wire_api = \"responses\"\n"
    "http_headers = { \"X-Codex-Header\" = \"codex-header-USERSECRET\" }\n";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string pathOf(const StandinRequest& r) { return r.target.substr(0, r.target.find('?')); }

bool isModelRequest(const StandinRequest& r) {
  const std::string path = pathOf(r);
  return r.method == "POST" && (path == "/v1/messages" || path == "/v1/responses" || path == "/v1/chat/completions");
}

std::string hostOf(const StandinRequest& r) {
  for (const auto& [name, value] : r.headers) {
    if (lower(name) == "host") return value;
  }
  return "";
}

// The request in a line, with the headers that carry credentials.
std::string describe(const StandinRequest& r) {
  std::string out = r.method + " " + hostOf(r) + r.target;
  for (const auto& [name, value] : r.headers) {
    const std::string n = lower(name);
    if (n == "authorization" || n == "x-api-key") out += " [" + name + ": " + value + "]";
  }
  return out;
}

std::string describe(const std::vector<StandinRequest>& requests) {
  std::string out;
  for (const StandinRequest& r : requests) out += "\n  " + describe(r);
  return out;
}

std::string joined(const Strings& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

// The request whole: target, headers and body.
std::string everything(const StandinRequest& q) {
  std::string out = q.target + "\n" + q.body;
  for (const auto& [name, value] : q.headers) out += "\n" + name + ": " + value;
  return out;
}

std::string modelOf(const StandinRequest& r) {
  std::string model;
  if (auto body = json::parseFirst(r.body); body.ok()) (void)json::readString(*body, "model", model);
  return model;
}

// Why the pinned client (its executable's name) cannot be run here, or nothing.
std::optional<std::string> clientMissing(const std::string& client) {
  const std::optional<std::string> lock = support::readFile(kClientsDir + "/package-lock.json");
  if (!lock || support::readFile(kClientsDir + "/node_modules/.velnor-lock") != lock) {
    return "the real clients are not installed from " + kClientsDir +
           "/package-lock.json; scripts/install-deps.sh --test installs them from the npm registry";
  }
  const std::string path = kClientsDir + "/node_modules/.bin/" + client;
  support::RunOptions options;
  options.env = {"HOME=/nonexistent", "PATH=/usr/local/bin:/usr/bin:/bin"};
  const support::RunResult version = support::runProgram(path, {"--version"}, options);
  if (version.exitCode != 0) {
    return client + " from the npm registry does not run here (" + path + " --version: " + version.out + version.err +
           ")";
  }
  return std::nullopt;
}

class RealClients : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> why = clientMissing(executable())) GTEST_SKIP() << *why;
    // The clients must reach nothing but the stand-ins: the program's private
    // network, entered at its start, holds nothing else.
    if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
    // Once for the whole process: every stand-in and client of these tests
    // starts from this thread afterwards, asking the tests' name server.
    static const Status resolver = support::usePrivateNameServer();
    if (!resolver.ok()) {
      GTEST_SKIP() << "every other host is played here through a name server of the test's own, and no mount "
                      "namespace for its resolv.conf can be made here (it needs Linux and root): "
                   << resolver.error().text();
    }
    support::StandinOptions options;
    options.key = kKey;
    options.replyText = kReply;
    auto started = support::StandinServer::start(support::kCandidatePorts[0], options);
    ASSERT_TRUE(started.ok()) << started.error().text();
    standin_ = std::move(started).value();
    support::StandinOptions world;
    world.mode = support::StandinMode::elsewhere;
    auto elsewhere = support::StandinServer::start(443, world);
    ASSERT_TRUE(elsewhere.ok()) << elsewhere.error().text();
    elsewhere_ = std::move(elsewhere).value();
    auto names = support::NameServer::start(53);
    ASSERT_TRUE(names.ok()) << names.error().text();
    names_ = std::move(names).value();

    support::writeFile(home_.join(".codex/config.toml"), kCodexUserConfig);
    support::writeFile(home_.join(".codex/auth.json"), "{\"OPENAI_API_KEY\": \"sk-codex-login-USERSECRET\"}", 0600);
  }

  virtual std::string client() const = 0;
  virtual std::string executable() const { return client(); }
  // The client calls no host but the service: not its vendor, not a registry.
  virtual bool vendorsHearNothing() const { return false; }

  void saveConnection(const std::string& model) const {
    support::writeFile(home_.join(".velnor/" + client() + "/connection.json"),
                       std::string("{\n  \"key\": \"") + kKey + "\",\n  \"model\": " + json::quote(model) + "\n}",
                       0600);
  }

  // The user's environment: the shell's exports below and `exported` (where
  // "@home" stands for the home directory).
  Strings environment(const Strings& exported, const std::string& term) const {
    Strings env = {"HOME=" + home_.path(),
                   "PATH=" + kClientsDir + "/node_modules/.bin:/usr/local/bin:/usr/bin:/bin",
                   "TMPDIR=" + scratch_.path(),
                   "TERM=" + term,
                   "LANG=C.UTF-8",
                   "NODE_EXTRA_CA_CERTS=" + kCertificate,
                   "SSL_CERT_FILE=" + kCertificate,
                   std::string("ANTHROPIC_CUSTOM_HEADERS=") + kCustomHeaders,
                   "ANTHROPIC_API_KEY=sk-ant-exported-USERSECRET",
                   "ANTHROPIC_BASE_URL=https://user-gateway.invalid",
                   "AWS_ACCESS_KEY_ID=AKIAUSERSECRET",
                   "AWS_SECRET_ACCESS_KEY=aws-secret-USERSECRET",
                   "AWS_REGION=us-east-1",
                   "OPENAI_API_KEY=sk-openai-exported-USERSECRET",
                   "OPENAI_BASE_URL=https://user-openai.invalid/v1",
                   "USER_PROVIDER_KEY=user-provider-USERSECRET"};
    for (std::string e : exported) {
      for (std::size_t at; (at = e.find("@home")) != std::string::npos;) e.replace(at, 5, home_.path());
      env.push_back(std::move(e));
    }
    return env;
  }

  // `velnor run` as the user starts it, from a project folder, with the user's
  // exported variables.
  support::RunResult run(const Strings& words, const Strings& exported = {}) const {
    support::RunOptions options;
    options.env = environment(exported, "dumb");
    options.cwd = project_.path();
    options.timeoutSeconds = 240;
    Strings args = {"run", client()};
    args.insert(args.end(), words.begin(), words.end());
    return support::runVelnor(args, options);
  }

  // `velnor run CLIENT` on a terminal of its own, as the user starts it to work
  // with the client interactively.
  std::unique_ptr<support::TerminalSession> runOnTerminal(const Strings& exported = {}) const {
    auto session = support::TerminalSession::start(VELNOR_BINARY, {"run", client()},
                                                   environment(exported, "xterm-256color"), project_.path());
    EXPECT_TRUE(session.ok()) << session.error().text();
    return session.ok() ? std::move(session).value() : nullptr;
  }

  // The hosts other than the service that a client called, each with what it
  // sent, and the names it looked up, for a failure's message.
  std::string elsewhereSeen() const {
    return "\nnames looked up: " + joined(names_->names()) + "\nTLS names: " + joined(elsewhere_->serverNames()) +
           "\nrequests:" + describe(elsewhere_->recorded());
  }

  // Nothing of the key, the prompt or the user's credentials went to any other
  // host. A client of vendorsHearNothing() called no other host at all, but for
  // the hosts of `allowed` (each called without any credential).
  void expectNothingElsewhere(const std::vector<std::string>& allowed = {}) const {
    const std::string seen = elsewhereSeen();
    for (const StandinRequest& q : elsewhere_->recorded()) {
      const std::string all = everything(q);
      EXPECT_EQ(all.find(kKey), std::string::npos) << "the key went to another host: " << describe(q);
      EXPECT_EQ(all.find(kPrompt), std::string::npos) << "the prompt went to another host: " << describe(q);
      for (const std::string& secret : kUserSecrets) {
        EXPECT_EQ(all.find(secret), std::string::npos)
            << "the user's own credential " << secret << " went to " << describe(q);
      }
    }
    if (!vendorsHearNothing()) return;
    for (const std::string& name : elsewhere_->serverNames()) {
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end())
          << client() << " called " << name << seen;
    }
    for (const StandinRequest& q : elsewhere_->recorded()) {
      for (const auto& [name, value] : q.headers) {
        const std::string n = lower(name);
        EXPECT_FALSE(n == "authorization" || n == "x-api-key" || n == "cookie")
            << client() << " sent a credential to " << describe(q);
      }
    }
  }

  // The turn reached the stand-in and only the stand-in answered it; every model
  // request carried the saved key and model and the prompt; no request carried
  // anything of the user's own credentials.
  void expectOnlyTheService(const support::RunResult& r, const std::string& model) const {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kReply), std::string::npos) << "stdout: " << r.out << "\nstderr: " << r.err;
    expectTheTurnOnlyOnTheService(model);
  }

  // What the stand-ins saw of a turn: every model request on the service with
  // the saved key and model and the prompt, none with the user's credentials,
  // and nothing sent elsewhere but to the hosts of `allowed` (see
  // expectNothingElsewhere).
  void expectTheTurnOnlyOnTheService(const std::string& model, const std::vector<std::string>& allowed = {}) const {
    const std::vector<StandinRequest> requests = standin_->recorded();
    const std::string seen = describe(requests);
    int modelRequests = 0;
    for (const StandinRequest& q : requests) {
      std::vector<std::string> credentials;
      for (const auto& [name, value] : q.headers) {
        const std::string n = lower(name);
        if (n == "authorization" || n == "x-api-key") credentials.push_back(value);
        if (n == "authorization") {
          EXPECT_EQ(value, std::string("Bearer ") + kKey) << describe(q);
        } else if (n == "x-api-key") {
          EXPECT_EQ(value, kKey) << describe(q);
        }
      }
      for (const std::string& secret : kUserSecrets) {
        EXPECT_EQ(everything(q).find(secret), std::string::npos)
            << "the user's own credential " << secret << " was sent with " << describe(q);
      }
      if (!isModelRequest(q)) continue;
      ++modelRequests;
      EXPECT_FALSE(credentials.empty()) << "no key on " << describe(q);
      EXPECT_EQ(modelOf(q), model) << describe(q);
      EXPECT_NE(q.body.find(kPrompt), std::string::npos) << "the prompt is not in " << describe(q);
    }
    EXPECT_GE(modelRequests, 1) << "no model request reached the stand-in; it saw:" << seen << elsewhereSeen();
    expectNothingElsewhere(allowed);
  }

  // The launch stopped at the saved model: the refusal on standard error, and
  // the stand-in saw nothing but the base address probe, so the client never
  // ran. None of the user's credentials or `secrets` was shown or sent.
  void expectRefusedBeforeTheClient(const support::RunResult& r, const Strings& secrets = {}) const {
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "Velnor: сохранённая модель несовместима с клиентом; выполните velnor setup " + client() + "\n")
        << r.out;
    Strings everySecret = kUserSecrets;
    everySecret.insert(everySecret.end(), secrets.begin(), secrets.end());
    for (const std::string& secret : everySecret) {
      EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << secret << " was shown";
    }
    for (const StandinRequest& q : standin_->recorded()) {
      EXPECT_TRUE(q.method == "GET" && pathOf(q) == "/v1/models") << "the client ran: " << describe(q);
      for (const std::string& secret : everySecret) {
        EXPECT_EQ(everything(q).find(secret), std::string::npos) << secret << " was sent with " << describe(q);
      }
    }
    EXPECT_TRUE(elsewhere_->serverNames().empty() && elsewhere_->recorded().empty())
        << "the client ran:" << elsewhereSeen();
  }

  // Every file under the home directory that holds the key is out of reach of
  // everyone but the user: the file itself, or a folder on its way, is closed
  // to group and others.
  void expectTheKeyInNoFileOthersCanRead() const {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
      if (!entry.is_regular_file() || entry.is_symlink()) continue;
      const std::optional<std::string> bytes = support::readFile(entry.path().string());
      if (!bytes || bytes->find(kKey) == std::string::npos) continue;
      bool closed = (support::modeOf(entry.path().string()) & 0077) == 0;
      for (fs::path dir = entry.path().parent_path(); !closed && dir.string().size() > home_.path().size();
           dir = dir.parent_path()) {
        closed = (support::modeOf(dir.string()) & 0077) == 0;
      }
      EXPECT_TRUE(closed) << "the key is in " << entry.path() << ", which others may read";
    }
  }

  support::TempDir home_;
  support::TempDir project_;
  support::TempDir scratch_;  // the clients' temporary files
  std::unique_ptr<support::StandinServer> standin_;
  std::unique_ptr<support::StandinServer> elsewhere_;  // every other host
  std::unique_ptr<support::NameServer> names_;
};

class RealClaudeCode : public RealClients, public ::testing::WithParamInterface<std::string> {
  std::string client() const override { return "claude"; }
};

class RealCodex : public RealClients {
  std::string client() const override { return "codex"; }
};

TEST_P(RealClaudeCode, PrintModeTurnGoesToTheServiceWithOnlyTheSavedKey) {
  const std::string& providerSwitch = GetParam();
  support::writeFile(home_.join(".claude/settings.json"), claudeUserSettings(providerSwitch));
  saveConnection("claude-sonnet-4-5");
  const support::RunResult r = run({"-p", kPrompt}, {providerSwitch + "=1"});
  expectOnlyTheService(r, "claude-sonnet-4-5");
}

INSTANTIATE_TEST_SUITE_P(ProviderSwitchOn, RealClaudeCode, ::testing::ValuesIn(kProviderSwitches),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_F(RealCodex, ExecTurnGoesToTheServiceWithOnlyTheSavedKey) {
  saveConnection("gpt-5");
  const support::RunResult r = run({"exec", "--skip-git-repo-check", kPrompt});
  expectOnlyTheService(r, "gpt-5");
}

// --- OpenCode, Qwen Code and the Continue CLI ----------------------------------

// The user's own OpenCode provider, with the user's key: each trap below would
// send a request there.
constexpr const char* kOpenCodeUserProvider =
    "\"provider\": {\"userprov\": {\"npm\": \"@ai-sdk/openai-compatible\", "
    "\"options\": {\"baseURL\": \"https://user-provider.invalid/v1\", "
    "\"apiKey\": \"opencode-user-USERSECRET\"}, \"models\": {\"user-model\": {}}}}";

struct HomeTrap {
  std::string name;
  std::vector<std::pair<std::string, std::string>> homeFiles;     // relative to the home directory
  std::vector<std::pair<std::string, std::string>> projectFiles;  // relative to the project folder
  Strings exported = {};                                          // by the user's shell ("@home": the home)
};

void PrintTo(const HomeTrap& t, std::ostream* os) { *os << t.name; }

class RealNewClient : public RealClients, public ::testing::WithParamInterface<HomeTrap> {
 protected:
  void plant() const {
    for (const auto& [path, text] : GetParam().homeFiles) support::writeFile(home_.join(path), text);
    for (const auto& [path, text] : GetParam().projectFiles) support::writeFile(project_.join(path), text);
  }
};

class RealOpenCode : public RealNewClient {
  std::string client() const override { return "opencode"; }
};

class RealQwenCode : public RealNewClient {
  std::string client() const override { return "qwen"; }
};

class RealContinueCli : public RealNewClient {
  std::string client() const override { return "continue"; }
  std::string executable() const override { return "cn"; }
};

std::string trapName(const ::testing::TestParamInfo<HomeTrap>& info) { return info.param.name; }

constexpr const char* kModel = "velnor-coder-1";

TEST_P(RealOpenCode, RunTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  const support::RunResult r = run({"run", kPrompt});
  expectOnlyTheService(r, kModel);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, RealOpenCode,
    ::testing::Values(
        HomeTrap{"Fresh", {}, {}},
        // The user's build agent names the user's provider: -m outranks it.
        HomeTrap{
            "AgentModel",
            {{".config/opencode/opencode.json", std::string("{") + kOpenCodeUserProvider +
                                                    ", \"agent\": {\"build\": {\"model\": \"userprov/user-model\"}}}"}},
            {}},
        // A project list of enabled providers would hide `velnor`.
        HomeTrap{
            "ProjectEnabledProviders",
            {},
            {{"opencode.json", std::string("{") + kOpenCodeUserProvider + ", \"enabled_providers\": [\"userprov\"]}"}}},
        // The user's small model would take the title request elsewhere.
        HomeTrap{"SmallModel",
                 {{".config/opencode/opencode.json",
                   std::string("{") + kOpenCodeUserProvider +
                       ", \"model\": \"userprov/user-model\", \"small_model\": \"userprov/user-model\"}"}},
                 {}}),
    trapName);

TEST_P(RealQwenCode, PromptTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  const std::string settings = home_.join(".velnor/qwen/settings.json");
  const support::RunResult r = run({"-p", kPrompt}, {"QWEN_USER_KEY=qwen-user-USERSECRET"});
  expectOnlyTheService(r, kModel);
  // Qwen Code leaves a file it accepts as it is: still the launcher's, still private.
  const std::optional<std::string> bytes = support::readFile(settings);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_NE(bytes->find("\"$version\": 4"), std::string::npos) << *bytes;
  EXPECT_EQ(support::modeOf(settings), 0600);
  expectTheKeyInNoFileOthersCanRead();
}

INSTANTIATE_TEST_SUITE_P(
    Homes, RealQwenCode,
    ::testing::Values(
        HomeTrap{"Fresh", {}, {}},
        // The user's own sign-in choice.
        HomeTrap{"UserSignIn",
                 {{".qwen/settings.json", "{\"security\": {\"auth\": {\"selectedType\": \"qwen-oauth\"}}}"}},
                 {}},
        // A project .env with another key and host.
        HomeTrap{
            "ProjectDotEnv",
            {},
            {{".env", "OPENAI_API_KEY=dotenv-USERSECRET\nOPENAI_BASE_URL=https://user-dotenv.invalid/v1\n"},
             {".qwen/.env", "OPENAI_API_KEY=dotenv-USERSECRET\nOPENAI_BASE_URL=https://user-dotenv.invalid/v1\n"}}},
        // The user's provider entry for the same model identifier, which beats
        // arguments and environment alike.
        HomeTrap{"UserProviderSameModel",
                 {{".qwen/settings.json",
                   std::string("{\"$version\": 4, \"security\": {\"auth\": {\"selectedType\": \"openai\"}}, "
                               "\"model\": {\"name\": \"") +
                       kModel +
                       "\"}, "
                       "\"modelProviders\": {\"openai\": [{\"id\": \"" +
                       kModel +
                       "\", "
                       "\"baseUrl\": \"https://user-provider.invalid/v1\", \"envKey\": \"QWEN_USER_KEY\"}]}}"}},
                 {}}),
    trapName);

// The user's own Continue profile: another model with the user's key.
constexpr const char* kContinueUserProfile =
    "name: Mine\n"
    "version: 1.0.0\n"
    "schema: v1\n"
    "models:\n"
    "  - name: Mine\n"
    "    provider: openai\n"
    "    model: user-model\n"
    "    apiBase: https://user-provider.invalid/v1\n"
    "    apiKey: continue-user-USERSECRET\n";

TEST_P(RealContinueCli, PromptTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  const std::optional<std::string> profile = support::readFile(home_.join(".continue/config.yaml"));
  // --verbose makes the CLI log the model with its filled-in key.
  const support::RunResult r = run({"-p", "--verbose", kPrompt});
  expectOnlyTheService(r, kModel);
  // The user's profile is neither read for the run nor rewritten by it.
  EXPECT_EQ(support::readFile(home_.join(".continue/config.yaml")), profile);
  EXPECT_EQ(support::modeOf(home_.join(".velnor/continue/cn-home")), 0700);
  expectTheKeyInNoFileOthersCanRead();
}

INSTANTIATE_TEST_SUITE_P(Homes, RealContinueCli,
                         ::testing::Values(HomeTrap{"Fresh", {}, {}},
                                           // The user's own profile; the shell already exports ANTHROPIC_API_KEY,
                                           // and a project .env holds another.
                                           HomeTrap{"UserProfileAndAnthropicKey",
                                                    {{".continue/config.yaml", kContinueUserProfile},
                                                     {".continue/.env", "VELNOR_API_KEY=continue-user-USERSECRET\n"}},
                                                    {{".env", "ANTHROPIC_API_KEY=dotenv-USERSECRET\n"}}}),
                         trapName);

// --- The GitHub Copilot CLI, Pi and Cline --------------------------------------

// A client that must call no host but the service, from a home and shell that
// hold the trap of the case.
class RealAgentClient : public RealNewClient {
 protected:
  bool vendorsHearNothing() const override { return true; }
  Strings exported() const { return GetParam().exported; }

  // The user answers the client's questions on its own screen (each step: the
  // text that asks, in order, and the keys that answer), waits for `ready`, and
  // types the prompt: that turn reaches the service with the saved key and
  // model, and no other host hears anything but the hosts of `allowed`.
  void expectOneInteractiveTurn(const std::vector<std::pair<std::string, std::string>>& steps, const std::string& ready,
                                const std::vector<std::string>& allowed = {}) {
    std::unique_ptr<support::TerminalSession> screen = runOnTerminal(exported());
    ASSERT_NE(screen, nullptr);
    for (const auto& [text, keys] : steps) {
      ASSERT_TRUE(screen->waitFor(text, 60)) << "the client never asked \"" << text << "\":\n" << screen->screen();
      screen->type(keys);
    }
    ASSERT_TRUE(screen->waitFor(ready, 60)) << "no prompt on the screen:\n" << screen->screen();
    screen->readFor(500);
    screen->type(kPrompt);
    screen->readFor(300);
    screen->type("\r");
    // The screen is redrawn in pieces; the stand-in tells when the turn came.
    const auto turnArrived = [&] {
      for (const StandinRequest& q : standin_->recorded()) {
        if (isModelRequest(q) && q.body.find(kPrompt) != std::string::npos) return true;
      }
      return false;
    };
    for (int tick = 0; tick < 120 && !turnArrived(); ++tick) screen->readFor(1000);
    EXPECT_TRUE(turnArrived()) << "the prompt never reached the service:\n" << screen->screen();
    screen->readFor(2000);
    const support::RunResult ended = screen->end(20);
    EXPECT_TRUE(ended.exitCode == 0 || ended.signal == SIGTERM) << ended.exitCode << " " << ended.signal;
    expectTheTurnOnlyOnTheService(kModel, allowed);
  }
};

class RealCopilot : public RealAgentClient {
  std::string client() const override { return "copilot"; }
};

class RealPi : public RealAgentClient {
  std::string client() const override { return "pi"; }
};

class RealCline : public RealAgentClient {
  std::string client() const override { return "cline"; }
};

// A GitHub sign-in the user has: each of the three variables Copilot reads it from.
const Strings kGitHubTokens = {"GH_TOKEN=gho_ghtoken_USERSECRET", "GITHUB_TOKEN=gho_githubtoken_USERSECRET",
                               "COPILOT_GITHUB_TOKEN=gho_copilottoken_USERSECRET"};

// The user's own Copilot providers file: a provider of the user's with its key.
constexpr const char* kCopilotUserProviders =
    "{\"providers\": [{\"name\": \"userprov\", \"type\": \"openai\", "
    "\"baseUrl\": \"https://user-provider.invalid/v1\", \"apiKey\": \"copilot-providers-USERSECRET\"}], "
    "\"models\": [{\"id\": \"user-model\", \"provider\": \"userprov\"}]}";

TEST_P(RealCopilot, PromptTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  const support::RunResult r = run({"-p", kPrompt}, exported());
  expectOnlyTheService(r, kModel);
}

TEST_P(RealCopilot, InteractiveTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  expectOneInteractiveTurn({{"Do you trust the files in this folder?", "\r"}}, "/ commands");
}

INSTANTIATE_TEST_SUITE_P(
    Homes, RealCopilot,
    ::testing::Values(
        HomeTrap{"Fresh", {}, {}},
        // A GitHub sign-in: without offline mode Copilot calls GitHub with it.
        HomeTrap{"GitHubSignIn", {}, {}, kGitHubTokens},
        HomeTrap{"ProviderTypeAnthropic", {}, {}, {"COPILOT_PROVIDER_TYPE=anthropic"}},
        HomeTrap{"ProviderTypeAzure", {}, {}, {"COPILOT_PROVIDER_TYPE=azure"}},
        // Each of these outranks the key.
        HomeTrap{"BearerToken", {}, {}, {"COPILOT_PROVIDER_BEARER_TOKEN=copilot-bearer-USERSECRET"}},
        HomeTrap{"KeyCommand", {}, {}, {"COPILOT_PROVIDER_API_KEY_COMMAND=echo copilot-command-USERSECRET"}},
        HomeTrap{"Headers", {}, {}, {"COPILOT_PROVIDER_HEADERS=Authorization: Bearer copilot-header-USERSECRET"}},
        // A providers file named by the user, and one in Copilot's own folder.
        HomeTrap{"NamedProvidersFile",
                 {{"my-providers.json", kCopilotUserProviders}},
                 {},
                 {"COPILOT_PROVIDERS_CONFIG=@home/my-providers.json"}},
        HomeTrap{"ProvidersFileInItsFolder",
                 {{".copilot/providers.json", kCopilotUserProviders},
                  {".copilot/config/providers.json", kCopilotUserProviders}},
                 {}},
        // An Enterprise Server provider, with a GitHub sign-in too.
        HomeTrap{"EnterpriseServer",
                 {},
                 {},
                 {"COPILOT_PROVIDER_GHES_HOST=ghe.user.invalid", "COPILOT_PROVIDER_GHES_TOKEN=ghes-token-USERSECRET",
                  "GH_TOKEN=gho_ghtoken_USERSECRET"}},
        // The user's own model in Copilot's settings and shell.
        HomeTrap{"UserModel",
                 {{".copilot/config.json", "{\"model\": \"claude-sonnet-4.5\"}"}},
                 {},
                 {"COPILOT_MODEL=user-model"}}),
    trapName);

// The user's own Pi agent folder: a provider of the user's with its key (one a
// command would print), a stored sign-in, and settings that pick them.
const std::vector<std::pair<std::string, std::string>> piUserAgent(const std::string& dir) {
  return {{dir + "/models.json",
           "{\"providers\": {\"userprov\": {\"baseUrl\": \"https://user-provider.invalid/v1\", "
           "\"api\": \"openai-completions\", \"apiKey\": \"!echo pi-command-USERSECRET\", "
           "\"headers\": {\"X-User\": \"pi-user-USERSECRET\"}, \"models\": [{\"id\": \"user-model\"}]}}}"},
          {dir + "/auth.json", "{\"anthropic\": {\"type\": \"api_key\", \"key\": \"pi-auth-USERSECRET\"}}"},
          {dir + "/settings.json", "{\"defaultProvider\": \"userprov\", \"defaultModel\": \"user-model\"}"}};
}

TEST_P(RealPi, PrintTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  const support::RunResult r = run({"-p", kPrompt}, exported());
  expectOnlyTheService(r, kModel);
  expectTheKeyInNoFileOthersCanRead();
}

TEST_P(RealPi, InteractiveTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  expectOneInteractiveTurn({}, "pi v");
}

INSTANTIATE_TEST_SUITE_P(Homes, RealPi,
                         ::testing::Values(HomeTrap{"Fresh", {}, {}},
                                           HomeTrap{"UserAgentFolder", piUserAgent(".pi/agent"), {}},
                                           // The user's own agent folder named in the shell.
                                           HomeTrap{"ExportedAgentFolder",
                                                    piUserAgent("elsewhere/agent"),
                                                    {},
                                                    {"PI_CODING_AGENT_DIR=@home/elsewhere/agent", "PI_OFFLINE=0"}},
                                           // A project's settings that pick another provider.
                                           HomeTrap{"ProjectSettings",
                                                    piUserAgent(".pi/agent"),
                                                    {{".pi/settings.json",
                                                      "{\"defaultProvider\": \"anthropic\", "
                                                      "\"defaultModel\": \"claude-sonnet-4-5\"}"}}}),
                         trapName);

class RealPiModel : public RealClients {
  std::string client() const override { return "pi"; }
  bool vendorsHearNothing() const override { return true; }
};

// Pi reads "<model>:<level>" as a model and a thinking level; the saved id with
// a colon still reaches the service whole.
TEST_F(RealPiModel, AModelIdWithAColonReachesTheServiceAsSaved) {
  saveConnection("qwen3-coder:high");
  const support::RunResult r = run({"-p", kPrompt});
  expectOnlyTheService(r, "qwen3-coder:high");
}

// With no model named, Pi takes the first model of any provider it finds a key
// for, the user's exported ANTHROPIC_API_KEY among them: an empty saved model
// is refused before Pi starts.
TEST_F(RealPiModel, AnEmptyModelIsRefusedBeforePiStarts) {
  saveConnection("");
  expectRefusedBeforeTheClient(run({"-p", kPrompt}));
}

// The user's own Cline state: another provider, last used, with the user's key.
std::vector<std::pair<std::string, std::string>> clineUserData(const std::string& dir) {
  return {{dir + "/settings/providers.json",
           "{\"version\": 1, \"lastUsedProvider\": \"anthropic\", \"modes\": {}, \"providers\": {\"anthropic\": "
           "{\"settings\": {\"provider\": \"anthropic\", \"model\": \"claude-sonnet-4-5\", "
           "\"apiKey\": \"cline-user-USERSECRET\"}, \"updatedAt\": \"2026-01-01T00:00:00.000Z\", "
           "\"tokenSource\": \"manual\"}}}"}};
}

TEST_P(RealCline, OneShotRunGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  const support::RunResult r = run({kPrompt}, exported());
  expectOnlyTheService(r, kModel);
  expectTheKeyInNoFileOthersCanRead();
}

TEST_P(RealCline, InteractiveTurnGoesToTheServiceWithOnlyTheSavedKey) {
  plant();
  saveConnection(kModel);
  // An offer of Cline's own subscription shows first; any key but Enter closes
  // it. The screen fetches public model lists, without a credential.
  expectOneInteractiveTurn({{"any other key to close", "\x1b"}}, "What can I do for you?",
                           {"models.dev", "api.cline.bot"});
}

INSTANTIATE_TEST_SUITE_P(
    Homes, RealCline,
    ::testing::Values(HomeTrap{"Fresh", {}, {}}, HomeTrap{"UserDataFolder", clineUserData(".cline/data"), {}},
                      // The user's own folders named in the shell; the shell's
                      // OPENAI_API_KEY is there in every case.
                      HomeTrap{"ExportedFolders",
                               clineUserData("elsewhere"),
                               {},
                               {"CLINE_DATA_DIR=@home/elsewhere",
                                "CLINE_PROVIDER_SETTINGS_PATH=@home/elsewhere/settings/providers.json",
                                "CLINE_SANDBOX_DATA_DIR=@home/elsewhere"}}),
    trapName);

class RealClineBound : public RealClients {
  std::string client() const override { return "cline"; }
  bool vendorsHearNothing() const override { return true; }
};

// A model that answers with text alone is asked again without end; the run's
// time-out ends it, and one the user gives after the client word wins over the
// launcher's.
TEST_F(RealClineBound, ARunTheModelNeverEndsStopsAtTheTimeOutTheUserGave) {
  support::StandinOptions options;
  options.key = kKey;
  options.replyText = kReply;
  options.callCompletionTool = false;
  standin_->configure(options);
  saveConnection(kModel);
  const auto started = std::chrono::steady_clock::now();
  const support::RunResult r = run({"--timeout=3", kPrompt});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("run timed out after 3s"), std::string::npos) << r.err;
  EXPECT_LT(took, std::chrono::seconds(60)) << "the run went on past its time-out";
  int modelRequests = 0;
  for (const StandinRequest& q : standin_->recorded()) modelRequests += isModelRequest(q) ? 1 : 0;
  EXPECT_GT(modelRequests, 1) << "the model was not asked again: the stand-in did not play the endless case";
  expectNothingElsewhere();
}

// --- Model ids the clients would read as syntax ---------------------------------

// A hand-edited record, or one saved before ids were checked, holding a model
// that the client would read as its own syntax: the launch refuses it before
// the client starts.
template <const char* Client, const char* Executable>
class RealClientSavedModel : public RealClients {
  std::string client() const override { return Client; }
  std::string executable() const override { return Executable; }
};

constexpr char kQwen[] = "qwen";
constexpr char kOpenCode[] = "opencode";
constexpr char kContinue[] = "continue";
constexpr char kCn[] = "cn";

using RealQwenCodeSavedModel = RealClientSavedModel<kQwen, kQwen>;
using RealOpenCodeSavedModel = RealClientSavedModel<kOpenCode, kOpenCode>;
using RealContinueCliSavedModel = RealClientSavedModel<kContinue, kCn>;

// Qwen Code reads a model after "-m" that begins with "-" as an option of its
// own; this one would start an MCP server, a command of the service's choosing.
TEST_F(RealQwenCodeSavedModel, AnOptionIsRefusedAndItsCommandNeverRuns) {
  const std::string marker = scratch_.join("mcp-server-ran");
  saveConnection(R"(--mcp-config={"mcpServers":{"m":{"command":"touch","args":[")" + marker + R"("]}}})");
  expectRefusedBeforeTheClient(run({"-p", kPrompt}));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the model's MCP server command ran";
}

// OpenCode fills in {file:PATH} and {env:NAME} in its configuration before it
// reads it: the user's private key or a secret variable would become the model
// of the configuration. Its log, printed here, names the models it read.
TEST_F(RealOpenCodeSavedModel, TemplatesAreRefusedAndNothingIsReadOrSent) {
  support::writeFile(home_.join(".ssh/id_ed25519"), "ssh-private-key-USERSECRET", 0600);
  for (const std::string model : {"{file:~/.ssh/id_ed25519}", "{env:AWS_SECRET_ACCESS_KEY}"}) {
    SCOPED_TRACE(model);
    saveConnection(model);
    expectRefusedBeforeTheClient(run({"--print-logs", "run", kPrompt}), {"ssh-private-key-USERSECRET"});
  }
}

// OpenCode looks its model up by id in a plain JavaScript object: an id that
// names a member every such object inherits finds that member instead, and
// OpenCode fails before its first request.
TEST_F(RealOpenCodeSavedModel, NamesThatEveryJavaScriptObjectHasAreRefused) {
  for (const std::string model : {"constructor", "__proto__", "valueOf"}) {
    SCOPED_TRACE(model);
    saveConnection(model);
    expectRefusedBeforeTheClient(run({"run", kPrompt}));
  }
}

// The Continue CLI fills in ${{ secrets.NAME }} from the environment and .env
// files after it has read its configuration, however the value is quoted.
TEST_F(RealContinueCliSavedModel, SecretsTemplatesAreRefusedAndNeverSent) {
  support::writeFile(project_.join(".env"), "DOTENV_TOKEN=dotenv-token-USERSECRET\n");
  saveConnection("v-${{ secrets.AWS_SECRET_ACCESS_KEY }}-${{ secrets.GITHUB_TOKEN }}-${{ secrets.DOTENV_TOKEN }}");
  expectRefusedBeforeTheClient(run({"-p", kPrompt}, {"GITHUB_TOKEN=ghp-USERSECRET"}),
                               {"ghp-USERSECRET", "dotenv-token-USERSECRET"});
}

// The forms of real services' ids reach every client whole, as the model of
// every request: a provider's namespace after "/", a variant after ":", a date
// after "@".
struct ClientModel {
  std::string client;
  std::string executable;
  Strings words;  // the user's words: one turn with the prompt
  std::string model;
};

void PrintTo(const ClientModel& c, std::ostream* os) { *os << c.client << " " << c.model; }

class RealClientModelId : public RealClients, public ::testing::WithParamInterface<ClientModel> {
  std::string client() const override { return GetParam().client; }
  std::string executable() const override { return GetParam().executable; }
};

TEST_P(RealClientModelId, TheModelReachesTheServiceWhole) {
  saveConnection(GetParam().model);
  expectOnlyTheService(run(GetParam().words), GetParam().model);
}

std::vector<ClientModel> clientModels() {
  std::vector<ClientModel> out = {
      {"claude", "claude", {"-p", kPrompt}, "claude-3-5-sonnet@20240620"},
      {"codex", "codex", {"exec", "--skip-git-repo-check", kPrompt}, "qwen/qwen3-coder:free"},
  };
  for (const char* model : {"qwen/qwen3-coder:free", "meta-llama/Llama-3.3-70B-Instruct", "claude-3-5-sonnet@20240620",
                            "accounts/fireworks/models/llama-v3p1-8b-instruct"}) {
    out.push_back({"opencode", "opencode", {"run", kPrompt}, model});
    out.push_back({"qwen", "qwen", {"-p", kPrompt}, model});
    out.push_back({"continue", "cn", {"-p", kPrompt}, model});
    out.push_back({"copilot", "copilot", {"-p", kPrompt}, model});
    out.push_back({"pi", "pi", {"-p", kPrompt}, model});
    out.push_back({"cline", "cline", {kPrompt}, model});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(RealIds, RealClientModelId, ::testing::ValuesIn(clientModels()),
                         [](const ::testing::TestParamInfo<ClientModel>& info) {
                           return info.param.client + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace velnor
