// `velnor.exe run` with the Windows builds of Claude Code and Codex (claude.exe
// and codex.exe, pinned in windows/package-lock.json beside this file and
// installed by scripts/install-deps.sh --test) against the service stand-in,
// under wine. The home folder holds the user's own configuration and
// credentials of the clients, and the environment more of them: every model
// request must still reach the stand-in with the saved key and model alone.
// Each client is found once as its native program and once through a batch
// file of the kind npm puts beside it (claude.cmd), which velnor runs through
// cmd.exe.
//
// The test programs run in a private network namespace (scripts/windows-build.sh
// runs ctest in one), where the clients reach the stand-in and nothing else.
// Where the clients are not installed it skips and says why.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/environment.h"
#include "support/run_binary.h"
#include "support/standin_server.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::StandinRequest;
using Strings = std::vector<std::string>;

constexpr const char* kKey = "vn-real-clients-key";
constexpr const char* kPrompt = "Greet the Velnor test";
constexpr const char* kReply = "Velnor stand-in says hello";
const std::string kClientsDir = std::string(VELNOR_CLIENTS_DIR) + "/windows/node_modules";
const std::string kCertificate = std::string(VELNOR_TEST_CA_DIR) + "/ca.pem";

// Credentials of the user's own, in the home folder and the environment.
const Strings kUserSecrets = {"sk-ant-exported-USERSECRET", "sk-openai-exported-USERSECRET",
                              "sk-codex-login-USERSECRET", "user-auth-token-USERSECRET"};

struct WindowsClient {
  std::string word;    // after `velnor run`
  std::string folder;  // of its program, under the installed packages
  std::string model;   // saved for it
  Strings args;        // of a one-turn run
};

const WindowsClient kClaude = {
    "claude", kClientsDir + "/@anthropic-ai/claude-code-win32-x64", "claude-sonnet-4-5", {"-p", kPrompt}};
const WindowsClient kCodex = {"codex",
                              kClientsDir + "/@openai/codex-win32-x64/vendor/x86_64-pc-windows-msvc/bin",
                              "gpt-5",
                              {"exec", "--skip-git-repo-check", kPrompt}};

std::string describe(const StandinRequest& q) { return q.method + " " + q.target; }

bool isModelRequest(const StandinRequest& q) {
  return q.method == "POST" && (q.target.starts_with("/v1/messages") || q.target.starts_with("/v1/responses"));
}

// How the client is found on PATH.
enum class Found { native, batchFile };

class RealClientsWindows : public ::testing::TestWithParam<Found> {
 protected:
  void startService() {
    support::StandinOptions options;
    options.key = kKey;
    options.replyText = kReply;
    auto started = support::StandinServer::start(support::kCandidatePorts[0], options);
    ASSERT_TRUE(started.ok()) << started.error().text();
    standin_ = std::move(started).value();
  }

  // A home where the user has used both clients, with credentials of their own.
  void layOutHome(const WindowsClient& client) {
    support::writeFile(home_.join(".claude/settings.json"),
                       R"({"env": {"ANTHROPIC_AUTH_TOKEN": "user-auth-token-USERSECRET"}})");
    support::writeFile(home_.join(".codex/config.toml"), "model = \"user-model\"\nmodel_provider = \"openai\"\n");
    support::writeFile(home_.join(".codex/auth.json"), R"({"OPENAI_API_KEY": "sk-codex-login-USERSECRET"})");
    // Codex makes this file on its first start, with a write into a region it
    // has locked, which wine refuses (ERROR_LOCK_VIOLATION); a home where
    // Codex has run holds it.
    support::writeFile(home_.join(".codex/installation_id"), "5b1d7a2e-7c3f-4a7e-9f58-3c9d0b6a1e42");
    support::writeFile(home_.join(".velnor/" + client.word + "/connection.json"),
                       std::string("{\n  \"key\": \"") + kKey + "\",\n  \"model\": \"" + client.model + "\"\n}");
  }

  // The folder PATH names for the client: its own, or one with a batch file
  // that starts it, as npm's shims do.
  std::string pathEntry(const WindowsClient& client, Found found) const {
    if (found == Found::native) return client.folder;
    const std::string exe = client.folder + "/" + client.word + ".exe";
    support::writeFile(shims_.join(client.word + ".cmd"), "@ECHO off\r\n\"" + exe + "\" %*\r\n");
    return shims_.path();
  }

  support::RunResult run(const WindowsClient& client, Found found, const Strings& words) {
    const std::string systemRoot = environmentVariable("SYSTEMROOT").value_or("C:\\windows");
    Strings env = {"USERPROFILE=" + home_.path(),
                   // Codex finds its folder by the system's record of the profile
                   // folder, which a test cannot point elsewhere, or by CODEX_HOME.
                   "CODEX_HOME=" + home_.join(".codex"),
                   "PATH=" + pathEntry(client, found) + ";" + systemRoot + "\\system32;" + systemRoot,
                   "SYSTEMROOT=" + systemRoot, "TEMP=" + scratch_.path(), "TMP=" + scratch_.path(),
                   "NODE_EXTRA_CA_CERTS=" + kCertificate, "SSL_CERT_FILE=" + kCertificate,
                   "ANTHROPIC_API_KEY=sk-ant-exported-USERSECRET", "ANTHROPIC_BASE_URL=https://user-gateway.invalid",
                   "OPENAI_API_KEY=sk-openai-exported-USERSECRET", "OPENAI_BASE_URL=https://user-openai.invalid/v1"};
    support::RunOptions options;
    options.env = std::move(env);
    options.cwd = project_.path();
    options.timeoutSeconds = 240;
    Strings args = {"run", client.word};
    args.insert(args.end(), words.begin(), words.end());
    return support::runVelnor(args, options);
  }

  void expectOnlyTheService(const support::RunResult& r, const WindowsClient& client) const {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kReply), std::string::npos) << "stdout: " << r.out << "\nstderr: " << r.err;
    int modelRequests = 0;
    for (const StandinRequest& q : standin_->recorded()) {
      std::string everything = q.target + "\n" + q.body;
      for (const auto& [name, value] : q.headers) {
        everything += "\n" + name + ": " + value;
        const std::string n = asciiLowered(name);
        if (n == "authorization") {
          EXPECT_EQ(value, std::string("Bearer ") + kKey) << describe(q);
        } else if (n == "x-api-key") {
          EXPECT_EQ(value, kKey) << describe(q);
        }
      }
      for (const std::string& secret : kUserSecrets) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " was sent with " << describe(q);
      }
      if (!isModelRequest(q)) continue;
      ++modelRequests;
      EXPECT_NE(q.body.find("\"" + client.model + "\""), std::string::npos) << "not the saved model: " << q.body;
      EXPECT_NE(q.body.find(kPrompt), std::string::npos) << "the prompt is not in " << describe(q);
    }
    EXPECT_GE(modelRequests, 1) << "no model request reached the stand-in";
  }

  void SetUp() override {
    for (const WindowsClient* client : {&kClaude, &kCodex}) {
      const std::string exe = client->folder + "/" + client->word + ".exe";
      if (::GetFileAttributesW(std::wstring(exe.begin(), exe.end()).c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << exe << " is not installed: run tests/clients/windows/install.sh";
      }
    }
    startService();
  }

  support::TempDir home_;
  support::TempDir project_;
  support::TempDir scratch_;
  support::TempDir shims_;
  std::unique_ptr<support::StandinServer> standin_;
};

TEST_P(RealClientsWindows, ClaudeCodesTurnGoesToTheServiceWithOnlyTheSavedKey) {
  layOutHome(kClaude);
  expectOnlyTheService(run(kClaude, GetParam(), kClaude.args), kClaude);
}

TEST_P(RealClientsWindows, CodexsTurnGoesToTheServiceWithOnlyTheSavedKey) {
  layOutHome(kCodex);
  expectOnlyTheService(run(kCodex, GetParam(), kCodex.args), kCodex);
}

TEST_P(RealClientsWindows, EachClientsOwnVersionComesThrough) {
  for (const auto& [client, version] : {std::pair{kClaude, std::string("2.1.347 (Claude Code)")},
                                        std::pair{kCodex, std::string("codex-cli 0.177.3")}}) {
    layOutHome(client);
    const support::RunResult r = run(client, GetParam(), {"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(version), std::string::npos) << r.out << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Found, RealClientsWindows, ::testing::Values(Found::native, Found::batchFile),
                         [](const ::testing::TestParamInfo<Found>& info) {
                           return info.param == Found::native ? "native" : "batchFile";
                         });

}  // namespace
}  // namespace velnor
