// `velnor run` with the real Claude Code, Codex, OpenCode, Qwen Code and
// Continue CLI, pinned in package-lock.json beside this file and installed by
// scripts/install-deps.sh --test, against the service stand-in. The home
// directory holds the user's own configuration of the clients, pointing elsewhere and carrying credentials of the
// user's own, as real users' machines do; the shell exports more of the same. The run must still put every model
// request on the stand-in with the saved key and model, and no request may carry any of the user's own credentials.
//
// The test moves itself into a private network namespace first, so the clients
// reach the stand-in (on the test build's loopback candidates) and nothing else.
// Where the clients are not installed or no namespace can be made, it skips and
// says why.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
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
    "sk-ant-helper-USERSECRET",      "user-auth-token-USERSECRET",
    "user-custom-header-USERSECRET", "x-user-header-USERSECRET",
    "sk-ant-exported-USERSECRET",    "AKIAUSERSECRET",
    "aws-secret-USERSECRET",         "sk-openai-exported-USERSECRET",
    "user-provider-USERSECRET",      "sk-codex-login-USERSECRET",
    "codex-header-USERSECRET",       "opencode-user-USERSECRET",
    "qwen-user-USERSECRET",          "dotenv-USERSECRET",
    "continue-user-USERSECRET",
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
    // The clients must reach nothing but the stand-in: the program's private
    // network, entered at its start, holds nothing else.
    if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
    support::StandinOptions options;
    options.key = kKey;
    options.replyText = kReply;
    auto started = support::StandinServer::start(support::kCandidatePorts[0], options);
    ASSERT_TRUE(started.ok()) << started.error().text();
    standin_ = std::move(started).value();

    support::writeFile(home_.join(".codex/config.toml"), kCodexUserConfig);
    support::writeFile(home_.join(".codex/auth.json"), "{\"OPENAI_API_KEY\": \"sk-codex-login-USERSECRET\"}", 0600);
  }

  virtual std::string client() const = 0;
  virtual std::string executable() const { return client(); }

  void saveConnection(const std::string& model) const {
    support::writeFile(home_.join(".velnor/" + client() + "/connection.json"),
                       std::string("{\n  \"key\": \"") + kKey + "\",\n  \"model\": " + json::quote(model) + "\n}",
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
      std::string everything = q.target + "\n" + q.body;
      for (const auto& [name, value] : q.headers) everything += "\n" + name + ": " + value;
      for (const std::string& secret : everySecret) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " was sent with " << describe(q);
      }
    }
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
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(RealIds, RealClientModelId, ::testing::ValuesIn(clientModels()),
                         [](const ::testing::TestParamInfo<ClientModel>& info) {
                           return info.param.client + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace velnor
