// `velnor run` with the real Claude Code and Codex, pinned in package-lock.json
// beside this file and installed by scripts/install-deps.sh --test, against the
// service stand-in. The home directory holds the user's own configuration of
// both clients, pointing elsewhere and carrying credentials of the user's own,
// as real users' machines do; the shell exports more of the same. The run must
// still put every model request on the stand-in with the saved key and model,
// and no request may carry any of the user's own credentials.
//
// The test moves itself into a private network namespace first, so the clients
// reach the stand-in (on the test build's loopback candidates) and nothing else.
// Where the clients are not installed or no namespace can be made, it skips and
// says why.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "support/private_network.h"
#include "support/run_binary.h"
#include "support/standin_server.h"
#include "support/temp_home.h"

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
    "sk-ant-helper-USERSECRET",      "user-auth-token-USERSECRET",   "user-custom-header-USERSECRET",
    "x-user-header-USERSECRET",      "sk-ant-exported-USERSECRET",   "AKIAUSERSECRET",
    "aws-secret-USERSECRET",         "sk-openai-exported-USERSECRET", "user-provider-USERSECRET",
    "sk-codex-login-USERSECRET",     "codex-header-USERSECRET",
};

// The provider switches that would send Claude Code's requests elsewhere. Each
// case turns one of them on, in the user's settings file and in the shell: with
// several on at once, one (the gateway) can mask what the others would do.
const Strings kProviderSwitches = {
    "CLAUDE_CODE_USE_ANTHROPIC_AWS", "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD", "CLAUDE_CODE_USE_BEDROCK",
    "CLAUDE_CODE_USE_FOUNDRY",       "CLAUDE_CODE_USE_GATEWAY",                "CLAUDE_CODE_USE_MANTLE",
    "CLAUDE_CODE_USE_VERTEX",
};

const char* const kCustomHeaders =
    "Authorization: Bearer user-custom-header-USERSECRET\nX-User-Header: x-user-header-USERSECRET";

// The user's ~/.claude/settings.json: another provider switched on, another
// address, token, model and helper, and headers of the user's own.
std::string claudeUserSettings(const std::string& providerSwitch) {
  return "{\n"
         "  \"apiKeyHelper\": \"echo sk-ant-helper-USERSECRET\",\n"
         "  \"env\": {\"" + providerSwitch + "\": \"1\", "
         "\"ANTHROPIC_BASE_URL\": \"https://user-gateway.invalid\", "
         "\"ANTHROPIC_AUTH_TOKEN\": \"user-auth-token-USERSECRET\", "
         "\"ANTHROPIC_CUSTOM_HEADERS\": " + json::quote(kCustomHeaders) + ", "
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
  return r.method == "POST" && (path == "/v1/messages" || path == "/v1/responses");
}

// The request in a line, with the headers that carry credentials.
std::string describe(const StandinRequest& r) {
  std::string out = r.method + " " + r.target;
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

std::string modelOf(const StandinRequest& r) {
  std::string model;
  if (auto body = json::parseFirst(r.body); body.ok()) (void)json::readString(*body, "model", model);
  return model;
}

// Why the pinned client cannot be run here, or nothing.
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
    return client + " from the npm registry does not run here (" + path + " --version: " +
           version.out + version.err + ")";
  }
  return std::nullopt;
}

class RealClients : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> why = clientMissing(client())) GTEST_SKIP() << *why;
    // Once for the whole process: every stand-in and client of these tests
    // starts from this thread afterwards, inside the namespace.
    static const Status network = support::enterPrivateNetwork();
    if (!network.ok()) {
      GTEST_SKIP() << "the clients must reach nothing but the stand-in, and no private network "
                      "namespace can be made here (it needs Linux and root): "
                   << network.error().text();
    }
    support::StandinOptions options;
    options.key = kKey;
    options.replyText = kReply;
    auto started = support::StandinServer::start(support::kCandidatePorts[0], options);
    ASSERT_TRUE(started.ok()) << started.error().text();
    standin_ = std::move(started).value();

    support::writeFile(home_.join(".codex/config.toml"), kCodexUserConfig);
    support::writeFile(home_.join(".codex/auth.json"),
                       "{\"OPENAI_API_KEY\": \"sk-codex-login-USERSECRET\"}", 0600);
  }

  virtual std::string client() const = 0;

  void saveConnection(const std::string& model) const {
    support::writeFile(home_.join(".velnor/" + client() + "/connection.json"),
                       std::string("{\n  \"key\": \"") + kKey + "\",\n  \"model\": \"" + model + "\"\n}",
                       0600);
  }

  // `velnor run` as the user starts it, from a project folder, with the user's
  // exported variables.
  support::RunResult run(const Strings& words, const Strings& exported = {}) const {
    Strings env = {"HOME=" + home_.path(),
                   "PATH=" + kClientsDir + "/node_modules/.bin:/usr/local/bin:/usr/bin:/bin",
                   "TMPDIR=" + scratch_.path(),
                   "TERM=dumb",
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
    env.insert(env.end(), exported.begin(), exported.end());
    support::RunOptions options;
    options.env = std::move(env);
    options.cwd = project_.path();
    options.timeoutSeconds = 240;
    Strings args = {"run", client()};
    args.insert(args.end(), words.begin(), words.end());
    return support::runVelnor(args, options);
  }

  // The turn reached the stand-in and only the stand-in answered it; every model
  // request carried the saved key and model and the prompt; no request carried
  // anything of the user's own credentials.
  void expectOnlyTheService(const support::RunResult& r, const std::string& model) const {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kReply), std::string::npos) << "stdout: " << r.out << "\nstderr: " << r.err;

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
        std::string everything = q.target + "\n" + q.body;
        for (const auto& [name, value] : q.headers) everything += "\n" + name + ": " + value;
        EXPECT_EQ(everything.find(secret), std::string::npos)
            << "the user's own credential " << secret << " was sent with " << describe(q);
      }
      if (!isModelRequest(q)) continue;
      ++modelRequests;
      EXPECT_FALSE(credentials.empty()) << "no key on " << describe(q);
      EXPECT_EQ(modelOf(q), model) << describe(q);
      EXPECT_NE(q.body.find(kPrompt), std::string::npos) << "the prompt is not in " << describe(q);
    }
    EXPECT_GE(modelRequests, 1) << "no model request reached the stand-in; it saw:" << seen;
  }

  support::TempDir home_;
  support::TempDir project_;
  support::TempDir scratch_;  // the clients' temporary files
  std::unique_ptr<support::StandinServer> standin_;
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

}  // namespace
}  // namespace velnor
