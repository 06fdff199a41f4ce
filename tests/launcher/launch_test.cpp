// `velnor run` end to end: the real binary in a temporary HOME, with fake clients
// on PATH that record their arguments and environment. In the test program's own
// private network nothing listens on the service's candidate ports unless a test
// starts the stand-in, so the base address probe falls back to the first
// candidate at once: every other run here is also the "no network" case.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"
#include "base/json.h"
#include "base/settings.h"
#include "launcher/launch_plan.h"
#include "process/signal_name.h"
#include "service/continue_profile.h"
#include "support/model_ids.h"
#include "support/private_network.h"
#include "support/run_binary.h"
#include "support/standin_server.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using namespace std::string_literals;
using support::RunOptions;
using support::RunResult;
using support::TempDir;
using Strings = std::vector<std::string>;

const std::string kBase(baseCandidates()[0]);
constexpr const char* kKey = "vn-test-key";
constexpr const char* kRefusal =
    "запуск поддерживается для claude, codex, aider, continue, opencode, qwen, copilot, pi и cline";

Strings splitNul(const std::string& bytes) {
  Strings out;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find('\0', start)) != std::string::npos; start = at + 1) {
    out.push_back(bytes.substr(start, at - start));
  }
  return out;
}

Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a run writes: the settings whose exact bytes launch_plan_test checks.
std::string settingsText(const std::string& model) {
  return json::encode(claudeSettings(ConnectionRecord{kKey, model}, kBase), json::Style::Indented);
}

// A temporary home with a state directory, and a directory of fake clients that
// is the whole PATH.
class Sandbox {
 public:
  std::string state(const std::string& relative) const { return home_.join(".velnor/" + relative); }
  std::string settingsPath() const { return state("claude/settings.json"); }
  const TempDir& bin() const { return bin_; }

  void saveRecord(const std::string& client, const std::string& content) const {
    support::writeFile(state(client + "/connection.json"), content, 0600);
  }
  void saveConnection(const std::string& client, const std::string& model) const {
    saveRecord(client, "{\n  \"key\": \""s + kKey + "\",\n  \"model\": " + json::quote(model) + "\n}");
  }

  // A fake client in `dir` that records its arguments (argument zero first) and
  // its environment, NUL-separated, then runs `tail`.
  static void installFake(const TempDir& dir, const std::string& client, const std::string& tail = "exit 0") {
    const std::string record = dir.join(client);
    support::writeFile(record,
                       "#!/bin/sh\n"
                       "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                           record +
                           ".args'\n"
                           "if [ -r /proc/$$/environ ]; then /bin/cat /proc/$$/environ > '" +
                           record + ".env'; fi\n" + tail + "\n",
                       0755);
  }
  void installFake(const std::string& client, const std::string& tail = "exit 0") const {
    installFake(bin_, client, tail);
  }

  std::optional<Strings> recorded(const std::string& client, const std::string& what) const {
    std::optional<std::string> bytes = support::readFile(bin_.join(client + "." + what));
    if (!bytes) return std::nullopt;
    return splitNul(*bytes);
  }

  // Our environment with HOME and PATH pointed here and without the variables the
  // launcher sets, so that what a run appends is exactly the end of the child's.
  Strings environment(const std::string& searchPath = "") const {
    return support::environWith({{"HOME", home_.path()},
                                 {"PATH", searchPath.empty() ? bin_.path() : searchPath},
                                 {"OPENAI_API_BASE", support::kUnset},
                                 {"OPENAI_API_KEY", support::kUnset},
                                 {"VELNOR_API_KEY", support::kUnset},
                                 {"ANTHROPIC_BASE_URL", support::kUnset},
                                 {"ANTHROPIC_AUTH_TOKEN", support::kUnset},
                                 {"ANTHROPIC_API_KEY", support::kUnset},
                                 {"OPENAI_BASE_URL", support::kUnset},
                                 {"OPENCODE_CONFIG_CONTENT", support::kUnset},
                                 {"OPENCODE_DISABLE_MODELS_FETCH", support::kUnset},
                                 {"QWEN_CODE_SYSTEM_SETTINGS_PATH", support::kUnset},
                                 {"QWEN_USAGE_STATISTICS_ENABLED", support::kUnset},
                                 {"CONTINUE_GLOBAL_DIR", support::kUnset},
                                 {"CONTINUE_CLI_AUTO_UPDATED", support::kUnset},
                                 {"PI_CODING_AGENT_DIR", support::kUnset},
                                 {"PI_OFFLINE", support::kUnset},
                                 {"CLINE_SANDBOX", support::kUnset},
                                 {"CLINE_SANDBOX_DATA_DIR", support::kUnset},
                                 {"CLINE_TELEMETRY_DISABLED", support::kUnset},
                                 {"CLINE_NO_AUTO_UPDATE", support::kUnset},
                                 {"COPILOT_OFFLINE", support::kUnset}});
  }

  RunResult run(const Strings& words, Strings env = {}, const std::string& input = "",
                const std::string& cwd = "") const {
    RunOptions options;
    options.env = env.empty() ? environment() : std::move(env);
    options.input = input;
    options.cwd = cwd;
    return support::runVelnor(concat({"run"}, words), options);
  }

  // Every path under the home directory, with the target of each link.
  std::set<std::string> homeTree() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
      std::string line = entry.path().string();
      if (entry.is_symlink()) line += " -> " + std::filesystem::read_symlink(entry.path()).string();
      out.insert(line);
    }
    return out;
  }

 private:
  TempDir home_;
  TempDir bin_;
};

bool procAvailable() { return ::access("/proc/self/environ", R_OK) == 0; }

// The stand-in on the first candidate port, of this test program's own private
// network (a test that calls this first skips without one).
Result<std::unique_ptr<support::StandinServer>> startStandin() {
  return support::StandinServer::start(support::kCandidatePorts[0]);
}

// The clients by their word and the program each one is.
const std::pair<std::string, std::string> kLaunchedClients[] = {
    {"claude", "claude"}, {"codex", "codex"},     {"aider", "aider"}, {"continue", "cn"}, {"opencode", "opencode"},
    {"qwen", "qwen"},     {"copilot", "copilot"}, {"pi", "pi"},       {"cline", "cline"},
};

// --- Each client's arguments and environment ---------------------------------

enum class Plugin { None, Directory, File, LinkToDirectory, DanglingLink };

struct ClientCase {
  std::string description;
  std::string client;
  std::string model;
  Plugin plugin;
  Strings userArgs;
  Strings extraEnv;      // appended to the sandbox environment before the run
  Strings expectedArgs;  // after argument zero; "@settings" and "@plugin" stand for those paths
  Strings keptEnv;       // what survives of extraEnv, in order
  Strings envTail;       // the entries the launcher appends
};

const Strings kVendorEnv = {"OPENAI_API_BASE=https://vendor/v1", "OPENAI_API_BASE_EXTRA=1", "OPENAI_API_BASE=dup",
                            "ANTHROPIC_API_KEY=sk-vendor", "VELNOR_API_KEY=stale"};

Strings codexWords(const std::string& model) {
  Strings words = {"-c", "model_provider=\"velnor\"",
                   "-c", "model_providers.velnor.name=\"Velnor\"",
                   "-c", "model_providers.velnor.base_url=\"" + kBase + "/v1\"",
                   "-c", "model_providers.velnor.env_key=\"VELNOR_API_KEY\"",
                   "-c", "model_providers.velnor.wire_api=\"responses\""};
  words.push_back("--model=" + model);
  return words;
}

void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.description; }

class RunClient : public ::testing::TestWithParam<ClientCase> {};

TEST_P(RunClient, PassesFixedArgumentsThenTheUsersAndAppendsTheEnvironment) {
  const ClientCase& c = GetParam();
  Sandbox box;
  box.saveConnection(c.client, c.model);
  box.installFake(c.client);
  const std::string pluginDir = box.state("plugins/claude");
  switch (c.plugin) {
    case Plugin::None:
      break;
    case Plugin::Directory:
      std::filesystem::create_directories(pluginDir);
      break;
    case Plugin::File:
      support::writeFile(pluginDir, "", 0644);
      break;
    case Plugin::LinkToDirectory:
      std::filesystem::create_directories(box.state("elsewhere"));
      std::filesystem::create_directories(box.state("plugins"));
      std::filesystem::create_directory_symlink(box.state("elsewhere"), pluginDir);
      break;
    case Plugin::DanglingLink:
      std::filesystem::create_directories(box.state("plugins"));
      std::filesystem::create_symlink(box.state("missing"), pluginDir);
      break;
  }

  const RunResult r = box.run(concat({c.client}, c.userArgs), concat(box.environment(), c.extraEnv));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");

  Strings expectedArgs = {box.bin().join(c.client)};
  for (const std::string& a : c.expectedArgs) {
    expectedArgs.push_back(a == "@settings" ? box.settingsPath() : a == "@plugin" ? pluginDir : a);
  }
  EXPECT_EQ(box.recorded(c.client, "args"), expectedArgs);

  if (c.client == "claude") {
    EXPECT_EQ(support::readFile(box.settingsPath()), settingsText(c.model));
    EXPECT_EQ(support::modeOf(box.settingsPath()), 0600);
  } else {
    EXPECT_FALSE(std::filesystem::exists(box.settingsPath()));
  }

  if (!procAvailable()) GTEST_SKIP() << "the child's environment order needs /proc";
  EXPECT_EQ(box.recorded(c.client, "env"), concat(concat(box.environment(), c.keptEnv), c.envTail));
}

INSTANTIATE_TEST_SUITE_P(
    Clients, RunClient,
    ::testing::Values(
        ClientCase{"aider",
                   "aider",
                   "gpt-6",
                   Plugin::Directory,
                   {"--yes", "", "a b"},
                   kVendorEnv,
                   {"--model=openai/gpt-6", "--yes", "", "a b"},
                   {"OPENAI_API_BASE_EXTRA=1", "ANTHROPIC_API_KEY=sk-vendor", "VELNOR_API_KEY=stale"},
                   {"OPENAI_API_BASE=" + kBase + "/v1", "OPENAI_API_KEY="s + kKey}},
        ClientCase{"aider_empty_model",
                   "aider",
                   "",
                   Plugin::None,
                   {},
                   {},
                   {"--model=openai/"},
                   {},
                   {"OPENAI_API_BASE=" + kBase + "/v1", "OPENAI_API_KEY="s + kKey}},
        ClientCase{"codex",
                   "codex",
                   "gpt-6-sol",
                   Plugin::None,
                   {"exec", "--model", "x"},
                   kVendorEnv,
                   concat(codexWords("gpt-6-sol"), {"exec", "--model", "x"}),
                   {"OPENAI_API_BASE=https://vendor/v1", "OPENAI_API_BASE_EXTRA=1", "OPENAI_API_BASE=dup",
                    "ANTHROPIC_API_KEY=sk-vendor"},
                   {"VELNOR_API_KEY="s + kKey}},
        ClientCase{
            "codex_empty_model", "codex", "", Plugin::None, {}, {}, codexWords(""), {}, {"VELNOR_API_KEY="s + kKey}},
        ClientCase{"claude_without_plugins",
                   "claude",
                   "claude-opus-9",
                   Plugin::None,
                   {"--resume"},
                   kVendorEnv,
                   {"--settings", "@settings", "--model=claude-opus-9", "--resume"},
                   {"OPENAI_API_BASE=https://vendor/v1", "OPENAI_API_BASE_EXTRA=1", "OPENAI_API_BASE=dup",
                    "VELNOR_API_KEY=stale"},
                   {"ANTHROPIC_BASE_URL=" + kBase, "ANTHROPIC_AUTH_TOKEN="s + kKey, "ANTHROPIC_API_KEY="}},
        ClientCase{"claude_plugin_directory",
                   "claude",
                   "Claude-Sonnet-5",
                   Plugin::Directory,
                   {"--resume"},
                   {},
                   {"--settings", "@settings", "--model=Claude-Sonnet-5", "--plugin-dir", "@plugin", "--resume"},
                   {},
                   {"ANTHROPIC_BASE_URL=" + kBase, "ANTHROPIC_AUTH_TOKEN="s + kKey, "ANTHROPIC_API_KEY="}},
        ClientCase{"claude_plugin_file",
                   "claude",
                   "claude-opus-9",
                   Plugin::File,
                   {},
                   {},
                   {"--settings", "@settings", "--model=claude-opus-9", "--plugin-dir", "@plugin"},
                   {},
                   {"ANTHROPIC_BASE_URL=" + kBase, "ANTHROPIC_AUTH_TOKEN="s + kKey, "ANTHROPIC_API_KEY="}},
        ClientCase{"claude_plugin_link",
                   "claude",
                   "claude-opus-9",
                   Plugin::LinkToDirectory,
                   {},
                   {},
                   {"--settings", "@settings", "--model=claude-opus-9", "--plugin-dir", "@plugin"},
                   {},
                   {"ANTHROPIC_BASE_URL=" + kBase, "ANTHROPIC_AUTH_TOKEN="s + kKey, "ANTHROPIC_API_KEY="}},
        ClientCase{"claude_plugin_dangling_link",
                   "claude",
                   "claude-opus-9",
                   Plugin::DanglingLink,
                   {},
                   {},
                   {"--settings", "@settings", "--model=claude-opus-9"},
                   {},
                   {"ANTHROPIC_BASE_URL=" + kBase, "ANTHROPIC_AUTH_TOKEN="s + kKey, "ANTHROPIC_API_KEY="}}),
    [](const ::testing::TestParamInfo<ClientCase>& info) { return info.param.description; });

// --- OpenCode, Qwen Code, the Continue CLI, the GitHub Copilot CLI, Pi, Cline --

struct NewClientCase {
  std::string client;
  std::string executable;
  std::string model;
  Strings userArgs;
  Strings expectedArgs;  // after argument zero; "@qwen" and "@cn" stand for the files' paths
  Strings envTail;       // the entries the launcher appends; "@…" as above, "@cn-home", "@pi-agent"
                         // and "@cline-data" the folders
  std::string file;      // the file the run writes ("" for none), under ~/.velnor
  std::string fileBytes;
  std::string privateDir = "";  // the folder the run makes 0700 ("" for none), under ~/.velnor
  bool keyInFile = false;       // the file holds the key (Cline reads it nowhere else)
};

// Every client started with the user's environment (a corporate CA among it)
// passed through, the launcher's entries at the end, the key in no argument,
// and its file written whole and private.
TEST(RunNewClients, PassTheirFixedArgumentsEnvironmentAndPrivateFiles) {
  const Strings userEnv = {"NODE_EXTRA_CA_CERTS=/etc/corp-ca.pem", "HTTPS_PROXY=http://proxy.corp:3128",
                           "OPENCODE_CONFIG_CONTENT={}", "CONTINUE_GLOBAL_DIR=/elsewhere"};
  const NewClientCase cases[] = {
      {"opencode",
       "opencode",
       "glm-5",
       {"run", "say hi"},
       {"--model=velnor/glm-5", "run", "say hi"},
       {"OPENCODE_CONFIG_CONTENT=" + json::encode(openCodeConfig(kBase, "glm-5"), json::Style::Compact),
        "OPENCODE_DISABLE_MODELS_FETCH=1", "VELNOR_API_KEY="s + kKey},
       "",
       ""},
      {"qwen",
       "qwen",
       "qwen3-coder-plus",
       {"-p", "say hi"},
       {"--auth-type", "openai", "--model=qwen3-coder-plus", "-p", "say hi"},
       {"QWEN_CODE_SYSTEM_SETTINGS_PATH=@qwen", "OPENAI_API_KEY="s + kKey, "OPENAI_BASE_URL=" + kBase + "/v1",
        "VELNOR_API_KEY="s + kKey, "QWEN_USAGE_STATISTICS_ENABLED=0"},
       "qwen/settings.json",
       json::encode(qwenSettings(kBase, "qwen3-coder-plus"), json::Style::Indented)},
      {"continue",
       "cn",
       "gpt-6",
       {"-p", "say hi"},
       {"--config", "@cn", "-p", "say hi"},
       {"VELNOR_API_KEY="s + kKey, "CONTINUE_GLOBAL_DIR=@cn-home", "CONTINUE_CLI_AUTO_UPDATED=1"},
       "continue/cn-config.yaml",
       continueCliConfig("gpt-6", kBase),
       "continue/cn-home"},
      {"copilot",
       "copilot",
       "gpt-6-sol",
       {"-p", "say hi"},
       {"-p", "say hi"},
       {"COPILOT_PROVIDER_BASE_URL=" + kBase + "/v1", "COPILOT_PROVIDER_TYPE=openai",
        "COPILOT_PROVIDER_API_KEY="s + kKey, "COPILOT_MODEL=gpt-6-sol", "COPILOT_PROVIDER_WIRE_MODEL=gpt-6-sol",
        "COPILOT_PROVIDER_MODEL_ID=gpt-6-sol", "COPILOT_PROVIDER_WIRE_API=completions",
        "COPILOT_PROVIDER_TRANSPORT=http", "COPILOT_PROVIDER_BEARER_TOKEN=", "COPILOT_PROVIDER_API_KEY_COMMAND=",
        "COPILOT_PROVIDER_HEADERS=", "COPILOT_PROVIDERS_CONFIG=", "COPILOT_PROVIDER_GHES_HOST=",
        "COPILOT_PROVIDER_GHES_TOKEN=", "COPILOT_OFFLINE=true"},
       "",
       ""},
      {"pi",
       "pi",
       "qwen3-coder:high",
       {"-p", "say hi"},
       {"--provider", "velnor", "--model", "qwen3-coder:high", "-p", "say hi"},
       {"PI_CODING_AGENT_DIR=@pi-agent", "VELNOR_API_KEY="s + kKey, "PI_OFFLINE=1"},
       "pi/agent/models.json",
       json::encode(piModels(kBase, "qwen3-coder:high"), json::Style::Indented),
       "pi/agent"},
      {"cline",
       "cline",
       "glm-5",
       {"say hi"},
       {"--timeout=1800", "say hi"},
       {"CLINE_SANDBOX=1", "CLINE_SANDBOX_DATA_DIR=@cline-data", "CLINE_TELEMETRY_DISABLED=1",
        "CLINE_NO_AUTO_UPDATE=1"},
       "cline/data/settings/providers.json",
       json::encode(clineProviderSettings(ConnectionRecord{kKey, "glm-5"}, kBase), json::Style::Indented),
       "cline/data",
       true},
  };
  for (const NewClientCase& c : cases) {
    SCOPED_TRACE(c.client);
    Sandbox box;
    box.saveConnection(c.client, c.model);
    box.installFake(c.executable);
    const auto expand = [&](const std::string& text) {
      std::string out = text;
      for (const auto& [marker, path] : {std::pair<std::string, std::string>{"@qwen", box.state("qwen/settings.json")},
                                         {"@cn-home", box.state("continue/cn-home")},
                                         {"@pi-agent", box.state("pi/agent")},
                                         {"@cline-data", box.state("cline/data")},
                                         {"@cn", box.state("continue/cn-config.yaml")}}) {
        if (const std::size_t at = out.find(marker); at != std::string::npos && out.substr(at) == marker) {
          out.replace(at, marker.size(), path);
        }
      }
      return out;
    };

    const RunResult r = box.run(concat({c.client}, c.userArgs), concat(box.environment(), userEnv));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    Strings expectedArgs = {box.bin().join(c.executable)};
    for (const std::string& a : c.expectedArgs) expectedArgs.push_back(expand(a));
    const std::optional<Strings> args = box.recorded(c.executable, "args");
    EXPECT_EQ(args, expectedArgs);
    for (const std::string& a : args.value_or(Strings{})) EXPECT_EQ(a.find(kKey), std::string::npos) << a;

    if (!c.file.empty()) {
      EXPECT_EQ(support::readFile(box.state(c.file)), c.fileBytes);
      EXPECT_EQ(support::modeOf(box.state(c.file)), 0600);
      EXPECT_EQ(c.fileBytes.find(kKey) != std::string::npos, c.keyInFile) << "the key and " << c.file;
    }
    if (!c.privateDir.empty()) {
      EXPECT_EQ(support::modeOf(box.state(c.privateDir)), 0700);
    }
    // Nothing of the user's Continue profile is touched by the CLI's launch.
    EXPECT_FALSE(std::filesystem::exists(box.state("../.continue")));

    if (!procAvailable()) continue;
    Strings tail;
    for (const std::string& e : c.envTail) tail.push_back(expand(e));
    Strings kept;
    for (const std::string& e : userEnv) {
      const std::string name = e.substr(0, e.find('=') + 1);
      if (std::none_of(tail.begin(), tail.end(), [&](const std::string& t) { return t.starts_with(name); })) {
        kept.push_back(e);
      }
    }
    EXPECT_EQ(box.recorded(c.executable, "env"), concat(concat(box.environment(), kept), tail));
  }
}

// The Continue CLI's folder is narrowed to 0700 when found wider, and a link or
// a file in its place stops the run before the CLI starts.
TEST(RunNewClients, TheContinueCliFolderIsPrivateOrTheRunStops) {
  struct Case {
    std::string description;
    std::function<void(const std::string& home, const TempDir& other)> make;
    std::string error;  // empty: the run succeeds and the folder is 0700
  };
  const Case cases[] = {
      {"a folder others can read and enter",
       [](const std::string& home, const TempDir&) {
         std::filesystem::create_directories(home);
         ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
       },
       ""},
      {"a link to another folder",
       [](const std::string& home, const TempDir& other) {
         std::filesystem::create_directories(std::filesystem::path(home).parent_path());
         std::filesystem::create_directory_symlink(other.path(), home);
       },
       "папка настроек является ссылкой или не папкой"},
      {"a file", [](const std::string& home, const TempDir&) { support::writeFile(home, "", 0600); },
       "папка настроек является ссылкой или не папкой"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Sandbox box;
    TempDir other;
    ASSERT_EQ(::chmod(other.path().c_str(), 0755), 0);
    box.saveConnection("continue", "gpt-6");
    box.installFake("cn");
    c.make(box.state("continue/cn-home"), other);
    const RunResult r = box.run({"continue"});
    if (c.error.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(support::modeOf(box.state("continue/cn-home")), 0700);
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "Velnor: " + c.error + "\n");
      EXPECT_EQ(box.recorded("cn", "args"), std::nullopt) << "the CLI was started";
      EXPECT_EQ(support::modeOf(other.path()), 0755) << "the link's target was changed";
    }
  }
}

TEST(RunClaude, RewritesTheSettingsFileWholeFromTheCurrentRecord) {
  Sandbox box;
  box.saveConnection("claude", "claude-opus-9");
  box.installFake("claude");
  support::writeFile(box.settingsPath(),
                     "{\"model\": \"hand-edited\", \"extra\": true, \"padding\": \"" + std::string(400, 'x') + "\"}",
                     0644);
  const RunResult r = box.run({"claude"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(support::readFile(box.settingsPath()), settingsText("claude-opus-9"));
  EXPECT_EQ(support::modeOf(box.settingsPath()), 0600);
}

// The real forms of model ids reach each client as the value of its model
// option, or in the file or variables it reads the model from.
TEST(RunClient, RealModelIdsReachEveryClient) {
  for (const auto& [client, executable] : kLaunchedClients) {
    for (const std::string& id : support::realModelIds()) {
      if (client == "claude" && !id.starts_with("claude")) continue;  // the table's filter refuses it
      SCOPED_TRACE(client + ": " + id);
      Sandbox box;
      box.installFake(executable);
      box.saveConnection(client, id);
      const RunResult r = box.run({client});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const Strings args = box.recorded(executable, "args").value_or(Strings{});
      const std::string word = client == "aider"      ? "--model=openai/" + id
                               : client == "opencode" ? "--model=velnor/" + id
                                                      : "--model=" + id;
      const Strings env = box.recorded(executable, "env").value_or(Strings{});
      const auto hasEntry = [&env](const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
      };
      if (client == "continue") {
        EXPECT_EQ(support::readFile(box.state("continue/cn-config.yaml")), continueCliConfig(id, kBase));
      } else if (client == "copilot") {
        if (procAvailable()) {
          EXPECT_TRUE(hasEntry("COPILOT_MODEL=" + id) && hasEntry("COPILOT_PROVIDER_WIRE_MODEL=" + id));
        }
      } else if (client == "pi") {
        // Pi has no one-word form; it takes the word after --model as its value.
        const Strings modelWords = {"--model", id};
        EXPECT_NE(std::search(args.begin(), args.end(), modelWords.begin(), modelWords.end()), args.end());
        EXPECT_EQ(support::readFile(box.state("pi/agent/models.json")),
                  json::encode(piModels(kBase, id), json::Style::Indented));
      } else if (client == "cline") {
        EXPECT_EQ(support::readFile(box.state("cline/data/settings/providers.json")),
                  json::encode(clineProviderSettings(ConnectionRecord{kKey, id}, kBase), json::Style::Indented));
      } else {
        EXPECT_NE(std::find(args.begin(), args.end(), word), args.end()) << "no " << word;
      }
    }
  }
}

// --- Refusals: nothing is started ---------------------------------------------

struct RefusalCase {
  std::string description;
  std::string word;
  std::function<void(const Sandbox&, const TempDir& other)> prepare;
  std::string message;
  bool fromCurrentDirectory = false;  // PATH is "." then the other directory, run inside bin
};

TEST(RunRefusal, PrintsTheMessageExitsOneAndChangesNothing) {
  const std::string notInstalled = " не установлен; установите сам клиент, затем повторите запуск";
  const RefusalCase cases[] = {
      {"a capitalised word", "Claude",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("claude", "claude-opus-9");
         b.installFake("claude");
       },
       kRefusal},
      {"a known client that is not launched", "gemini",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("gemini", "gemini-3");
         b.installFake("gemini");
       },
       kRefusal},
      {"a path instead of a word", "",  // filled in below with the fake's own path
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("aider", "gpt-6");
         b.installFake("aider");
       },
       kRefusal},
      {"no record for this client although another has one", "codex",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("claude", "claude-opus-9");
         b.installFake("codex");
       },
       "сначала выполните velnor setup codex"},
      {"a record that is not valid JSON", "codex",
       [](const Sandbox& b, const TempDir&) {
         b.saveRecord("codex", "{\"key\": \"vn-x\",");
         b.installFake("codex");
       },
       "сначала выполните velnor setup codex"},
      {"a record that cannot be read", "aider",
       [](const Sandbox& b, const TempDir&) {
         std::filesystem::create_directories(b.state("aider/connection.json"));
         b.installFake("aider");
       },
       "сначала выполните velnor setup aider"},
      {"a model Claude Code cannot use", "claude",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("claude", "gpt-6-sol");
         b.installFake("claude");
       },
       "сохранённая модель несовместима с клиентом; выполните velnor setup claude"},
      {"an image model for Codex", "codex",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("codex", "dall-image-3");
         b.installFake("codex");
       },
       "сохранённая модель несовместима с клиентом; выполните velnor setup codex"},
      {"Claude Code not installed: no settings file either", "claude",
       [](const Sandbox& b, const TempDir&) { b.saveConnection("claude", "claude-opus-9"); },
       "Claude Code" + notInstalled},
      {"Aider not installed", "aider", [](const Sandbox& b, const TempDir&) { b.saveConnection("aider", "gpt-6"); },
       "Aider" + notInstalled},
      {"the Continue CLI not installed: no configuration or folder either", "continue",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("continue", "gpt-6");
         b.installFake("continue");
       },
       "Continue CLI (cn)" + notInstalled},
      {"Qwen Code not installed: no settings file either", "qwen",
       [](const Sandbox& b, const TempDir&) { b.saveConnection("qwen", "qwen3-coder"); }, "Qwen Code" + notInstalled},
      {"an empty model for Pi, which would pick a provider of its own", "pi",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("pi", "");
         b.installFake("pi");
       },
       "сохранённая модель несовместима с клиентом; выполните velnor setup pi"},
      {"an empty model for the GitHub Copilot CLI", "copilot",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("copilot", "");
         b.installFake("copilot");
       },
       "сохранённая модель несовместима с клиентом; выполните velnor setup copilot"},
      {"Pi not installed: no agent folder or models file either", "pi",
       [](const Sandbox& b, const TempDir&) { b.saveConnection("pi", "glm-5"); }, "Pi" + notInstalled},
      {"Cline not installed: its key is written nowhere", "cline",
       [](const Sandbox& b, const TempDir&) { b.saveConnection("cline", "glm-5"); }, "Cline" + notInstalled},
      {"no record for the GitHub Copilot CLI", "copilot",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("cline", "glm-5");
         b.installFake("copilot");
       },
       "сначала выполните velnor setup copilot"},
      {"Cline's provider settings path is a symbolic link", "cline",
       [](const Sandbox& b, const TempDir& other) {
         b.saveConnection("cline", "glm-5");
         b.installFake("cline");
         support::writeFile(other.join("target.json"), "{}", 0600);
         std::filesystem::create_directories(b.state("cline/data/settings"));
         std::filesystem::create_symlink(other.join("target.json"), b.state("cline/data/settings/providers.json"));
       },
       "файл настроек является ссылкой"},
      {"Pi's agent folder is a link", "pi",
       [](const Sandbox& b, const TempDir& other) {
         b.saveConnection("pi", "glm-5");
         b.installFake("pi");
         std::filesystem::create_directories(b.state("pi"));
         std::filesystem::create_directory_symlink(other.path(), b.state("pi/agent"));
       },
       "папка настроек является ссылкой или не папкой"},
      {"no record for OpenCode", "opencode",
       [](const Sandbox& b, const TempDir&) {
         b.saveConnection("qwen", "qwen3-coder");
         b.installFake("opencode");
       },
       "сначала выполните velnor setup opencode"},
      {"the Qwen Code settings path is a symbolic link", "qwen",
       [](const Sandbox& b, const TempDir& other) {
         b.saveConnection("qwen", "qwen3-coder");
         b.installFake("qwen");
         support::writeFile(other.join("target.json"), "{}", 0600);
         std::filesystem::create_directories(b.state("qwen"));
         std::filesystem::create_symlink(other.join("target.json"), b.state("qwen/settings.json"));
       },
       "файл настроек является ссылкой"},
      {"Codex found first in the current directory", "codex",
       [](const Sandbox& b, const TempDir& other) {
         b.saveConnection("codex", "gpt-6");
         b.installFake("codex");
         Sandbox::installFake(other, "codex");
       },
       "Codex" + notInstalled, true},
      {"the settings path is a symbolic link", "claude",
       [](const Sandbox& b, const TempDir& other) {
         b.saveConnection("claude", "claude-opus-9");
         b.installFake("claude");
         support::writeFile(other.join("target.json"), "{}", 0600);
         std::filesystem::create_symlink(other.join("target.json"), b.settingsPath());
       },
       "файл настроек является ссылкой"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.description);
    Sandbox box;
    TempDir other;
    c.prepare(box, other);
    const std::string word = c.word.empty() ? box.bin().join("aider") : c.word;
    const std::set<std::string> before = box.homeTree();
    const std::optional<std::string> otherTarget = support::readFile(other.join("target.json"));

    RunResult r;
    if (c.fromCurrentDirectory) {
      r = box.run({word, "--version"}, box.environment(".:" + other.path()), "", box.bin().path());
    } else {
      r = box.run({word, "--version"});
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Velnor: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(box.homeTree(), before) << "the run changed the home directory";
    EXPECT_EQ(support::readFile(other.join("target.json")), otherTarget);
    for (const char* client :
         {"claude", "codex", "aider", "gemini", "continue", "cn", "opencode", "qwen", "copilot", "pi", "cline"}) {
      EXPECT_EQ(box.recorded(client, "args"), std::nullopt) << client << " was started";
      EXPECT_FALSE(std::filesystem::exists(other.join(std::string(client) + ".args")))
          << client << " was started from the other directory";
    }
  }
}

// A record edited by hand may hold a model that a client would read as syntax
// (an option, a template it fills in, a quote, a terminal control): every
// client's launch refuses it as a model the client cannot use, before it
// writes or starts anything.
TEST(RunRefusal, AModelThatIsNotAModelIdStopsEveryClientBeforeAnythingHappens) {
  for (const auto& [client, executable] : kLaunchedClients) {
    Sandbox box;
    box.installFake(executable);
    for (const support::ModelIdCase& c : support::hostileModelIds()) {
      SCOPED_TRACE(client + ": " + c.what);
      box.saveConnection(client, c.id);
      const std::set<std::string> before = box.homeTree();
      const RunResult r = box.run({client, "--version"});
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "Velnor: сохранённая модель несовместима с клиентом; выполните velnor setup " + client + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(box.homeTree(), before) << "the run changed the home directory";
      EXPECT_EQ(box.recorded(executable, "args"), std::nullopt) << executable << " was started";
    }
  }
}

TEST(RunRefusal, TheBaseAddressProbeRunsBeforeTheClientWordIsChecked) {
  if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
  auto standin = startStandin();
  ASSERT_TRUE(standin.ok()) << standin.error().text();
  Sandbox box;
  for (const char* word : {"Claude", "gemini"}) {
    const int before = (*standin)->requests();
    const RunResult r = box.run({word});
    EXPECT_EQ(r.err, "Velnor: "s + kRefusal + "\n") << word;
    EXPECT_EQ((*standin)->requests(), before + 1) << word << " was refused without the probe";
  }
}

// --- How the child ends, and signals while it runs ---------------------------

// The signal handling of the process that starts the program, as a shell leaves
// it: every signal has its default action except `ignored`, and `blocked` is the
// signal mask.
struct StartSignals {
  std::vector<int> ignored;
  std::vector<int> blocked;
};

// How a LiveVelnor is started.
enum class Start {
  session,   // in a session of its own, without a terminal
  terminal,  // the same, with `streams` as its controlling terminal
  job,       // in a process group of its own in this test's session, as a shell
             // with job control starts a job: its stops are then seen here
};

// The real program (`velnor run WORDS`, or `program` when given), started by
// fork and exec as `how` says, with its output and errors on `streams` and its
// input on /dev/null. With Start::terminal, `streams` is a pseudo-terminal's
// slave side and all three streams are on it: it becomes the program's
// controlling terminal with the program's process group in the foreground, as a
// shell with job control runs a job.
class LiveVelnor {
 public:
  LiveVelnor(const Strings& words, const Strings& env, const StartSignals& signals, int streams, Start how,
             const Strings& program = {}) {
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a forked copy of a threaded process.
    Strings argStrings = program.empty() ? concat({VELNOR_BINARY, "run"}, words) : program;
    std::vector<char*> argv, envp;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    Strings envStrings = env;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : signals.blocked) sigaddset(&mask, s);
    const FileDescriptor nullInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const bool terminal = how == Start::terminal;

    pid_ = ::fork();
    if (pid_ != 0) return;
    if (how == Start::job) {
      ::setpgid(0, 0);
    } else {
      ::setsid();
    }
    if (terminal && ::ioctl(streams, TIOCSCTTY, 0) != 0) ::_exit(126);
    ::dup2(terminal ? streams : nullInput.get(), 0);
    ::dup2(streams, 1);
    ::dup2(streams, 2);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
      action.sa_handler = SIG_DFL;
      for (int ignored : signals.ignored) {
        if (ignored == s) action.sa_handler = SIG_IGN;
      }
      ::sigaction(s, &action, nullptr);  // fails harmlessly for SIGKILL and SIGSTOP
    }
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ~LiveVelnor() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);  // its process group: a client it left stopped too
      ::kill(pid_, SIGKILL);
      int ignored = 0;
      ::waitpid(pid_, &ignored, 0);
    }
  }
  LiveVelnor(const LiveVelnor&) = delete;
  LiveVelnor& operator=(const LiveVelnor&) = delete;

  bool running() {
    if (pid_ <= 0) return false;
    int waitStatus = 0;
    const pid_t got = ::waitpid(pid_, &waitStatus, WNOHANG);
    if (got == 0) return true;
    if (got == pid_) ended_ = waitStatus;
    if (got < 0) ADD_FAILURE() << "waitpid: " << std::strerror(errno);
    pid_ = -1;
    return false;
  }

  pid_t pid() const { return pid_; }

  // The signal that stopped the program, once it stops within `seconds`;
  // nothing when it ends or goes on running instead (a failure then).
  std::optional<int> stopped(int seconds = 30) {
    for (int tick = 0; tick < seconds * 20 && pid_ > 0; ++tick) {
      int waitStatus = 0;
      const pid_t got = ::waitpid(pid_, &waitStatus, WNOHANG | WUNTRACED);
      if (got == pid_ && WIFSTOPPED(waitStatus)) return WSTOPSIG(waitStatus);
      if (got == pid_) {
        ended_ = waitStatus;
        pid_ = -1;
        ADD_FAILURE() << "velnor ended instead of stopping";
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "velnor did not stop in " << seconds << " s";
    return std::nullopt;
  }

  // How the program ended (exitCode, or signal); killed, and a failure, after
  // `seconds` (a hung test, not a timing check).
  RunResult finish(int seconds = 60) {
    for (int tick = 0; tick < seconds * 20 && running(); ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0) {
      ADD_FAILURE() << "velnor did not end in " << seconds << " s; killed";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &ended_, 0);
      pid_ = -1;
    }
    RunResult r;
    if (WIFEXITED(ended_)) r.exitCode = WEXITSTATUS(ended_);
    if (WIFSIGNALED(ended_)) r.signal = WTERMSIG(ended_);
    return r;
  }

 private:
  pid_t pid_ = -1;
  int ended_ = 0;
};

// Reads `fd` into `seen` until it holds `text`, the other side is gone, or
// `seconds` have passed. Whether `text` was seen.
bool readUntil(int fd, const std::string& text, std::string& seen, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (seen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;  // end of the pipe, or EIO once the terminal's last user left
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// A fresh pseudo-terminal: the master side, and the slave side for the program.
struct PseudoTerminal {
  FileDescriptor master, slave;
};

std::optional<PseudoTerminal> openPseudoTerminal() {
  PseudoTerminal pty;
  pty.master = FileDescriptor(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!pty.master.valid() || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) {
    return std::nullopt;
  }
  const char* name = ::ptsname(pty.master.get());
  if (name == nullptr) return std::nullopt;
  pty.slave = FileDescriptor(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.slave.valid()) return std::nullopt;
  ::fcntl(pty.master.get(), F_SETFD, FD_CLOEXEC);
  return pty;
}

// The character typed on `pty` that its terminal turns into a signal: `which` is
// VINTR (SIGINT) or VSUSP (SIGTSTP); 0 when the modes cannot be read.
char signalCharacter(const PseudoTerminal& pty, int which) {
  termios modes{};
  if (::tcgetattr(pty.slave.get(), &modes) != 0) return 0;
  return static_cast<char>(modes.c_cc[which]);
}

// `velnor run WORDS` started as `start` says, with its output and errors on one
// pipe; the result's `out` is all it and the client printed.
RunResult runStarted(const Sandbox& box, const Strings& words, const StartSignals& start) {
  int fds[2];
  if (!support::cloexecPipe(fds)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
  LiveVelnor velnor(words, box.environment(), start, writeEnd.get(), Start::session);
  writeEnd = FileDescriptor();
  std::string printed;
  readUntil(readEnd.get(), "\x01never", printed);  // everything, up to the pipe's end
  RunResult r = velnor.finish();
  r.out = std::move(printed);
  return r;
}

// A client ended by a signal ends the program by that same signal, and the
// program prints nothing of its own: the shell reports the job as it would the
// client. Any other end is exit status 0 for 0 and 1 with the status otherwise.
TEST(RunChildEnd, ExitStatusZeroSucceedsAndAClientsSignalEndsTheProgramAlike) {
  struct Case {
    std::string tail;
    int exitCode;
    int signal;
    std::string err;
  };
  const Case cases[] = {
      {"exit 0", 0, 0, ""},
      {"exit 3", 1, 0, "Velnor: exit status 3\n"},
      {"kill -INT $$", -1, SIGINT, ""},
      {"kill -TERM $$", -1, SIGTERM, ""},
      {"kill -KILL $$", -1, SIGKILL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Sandbox box;
    box.saveConnection("aider", "gpt-6");
    box.installFake("aider", c.tail);
    const RunResult r = runStarted(box, {"aider"}, {});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.signal, c.signal) << signalName(r.signal);
    EXPECT_EQ(r.out, c.err);
    EXPECT_TRUE(box.recorded("aider", "args").has_value()) << "the client did not run";
  }
}

// Signals sent to the waiting program alone (here by the client, to its parent):
// the terminal's interrupt and quit are not the program's to act on, and a
// request to end is passed on to the client, whose end the program then reports.
TEST(RunChildEnd, ASignalToTheWaitingProgramIsLeftToOrPassedOnToTheClient) {
  struct Case {
    int signal;
    std::string word;  // as the shell names it
    bool passedOn;
  };
  const Case cases[] = {
      {SIGINT, "INT", false}, {SIGQUIT, "QUIT", false}, {SIGTERM, "TERM", true}, {SIGHUP, "HUP", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(signalName(c.signal));
    Sandbox box;
    box.saveConnection("aider", "gpt-6");
    const std::string got = box.bin().join("aider.got");
    // The client notes any of the four it receives and ends with status 5; left
    // alone, it ends with 0 after a second.
    box.installFake("aider",
                    "PATH=/usr/bin:/bin\n"
                    "for s in INT QUIT TERM HUP; do trap \"echo $s > '" +
                        got +
                        "'; exit 5\" $s; done\n"
                        "kill -" +
                        c.word +
                        " $PPID\n"
                        "i=0; while [ $i -lt 20 ]; do sleep 0.05; i=$((i+1)); done\n"
                        "exit 0");
    const RunResult r = runStarted(box, {"aider"}, {});
    EXPECT_EQ(r.signal, 0) << "the program died of " << signalName(r.signal);
    if (c.passedOn) {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out, "Velnor: exit status 5\n");
      EXPECT_EQ(support::readFile(got), c.word + "\n");
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(support::readFile(got).has_value()) << "the client received " << *support::readFile(got);
    }
  }
}

// The signals among `signals` whose bits are set in a /proc status mask line
// such as "SigIgn:\t0000000000000006".
std::set<int> maskMembers(const std::string& status, const std::string& field, const std::vector<int>& signals) {
  const std::size_t at = status.find(field + ":\t");
  if (at == std::string::npos) return {-1};
  const unsigned long long mask = std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
  std::set<int> out;
  for (int s : signals) {
    if ((mask >> (s - 1)) & 1) out.insert(s);
  }
  return out;
}

// While the client runs the program ignores the terminal's interrupt and quit and
// catches what it passes on; the client starts with the dispositions and mask
// the program inherited, so what the shell ignored stays ignored in both.
TEST(RunChildEnd, TheClientStartsWithTheSignalHandlingTheProgramInherited) {
  if (!procAvailable()) GTEST_SKIP() << "reading signal masks needs /proc";
  struct Case {
    std::string description;
    StartSignals start;
    std::set<int> programIgnores, programCatches;  // while it waits, among kWatched
  };
  const std::vector<int> kWatched = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1};
  const Case cases[] = {
      {"all by default", {{}, {}}, {SIGINT, SIGQUIT}, {SIGTERM, SIGHUP}},
      {"a background job under nohup, with a mask",
       {{SIGINT, SIGHUP}, {SIGUSR1}},
       {SIGINT, SIGQUIT, SIGHUP},
       {SIGTERM}},
      {"termination ignored, hangup blocked", {{SIGTERM}, {SIGHUP}}, {SIGINT, SIGQUIT, SIGTERM}, {SIGHUP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Sandbox box;
    box.saveConnection("aider", "gpt-6");
    const std::string program = box.bin().join("program.status"), client = box.bin().join("client.status");
    // Builtins only until the exec: the shell puts back an empty mask of its own
    // after it has run any other command. The program's status is read once it
    // sleeps in its wait for the client: until then it may still be inside the
    // start, where the C library blocks every signal for a moment and the
    // forwarded ones are held until the client's number is known.
    support::writeFile(box.bin().join("aider"),
                       "#!/bin/sh\n"
                       "i=0\n"
                       "while [ $i -lt 100000 ]; do\n"
                       "  state=\n"
                       "  while IFS= read -r line; do\n"
                       "    case $line in State:*) state=$line ;; esac\n"
                       "  done < /proc/$PPID/status\n"
                       "  case $state in *sleeping*) break ;; esac\n"
                       "  i=$((i + 1))\n"
                       "done\n"
                       "while IFS= read -r line; do echo \"$line\"; done < /proc/$PPID/status > '" +
                           program +
                           "'\n"
                           "exec /bin/cat /proc/self/status > '" +
                           client + "'\n",
                       0755);
    const RunResult r = runStarted(box, {"aider"}, c.start);
    ASSERT_EQ(r.exitCode, 0) << r.out;

    const std::string programStatus = support::readFile(program).value_or("");
    const std::string clientStatus = support::readFile(client).value_or("");
    const std::set<int> inheritedIgnored(c.start.ignored.begin(), c.start.ignored.end());
    const std::set<int> inheritedBlocked(c.start.blocked.begin(), c.start.blocked.end());
    EXPECT_EQ(maskMembers(programStatus, "SigIgn", kWatched), c.programIgnores);
    EXPECT_EQ(maskMembers(programStatus, "SigCgt", kWatched), c.programCatches);
    EXPECT_EQ(maskMembers(programStatus, "SigBlk", kWatched), inheritedBlocked);
    EXPECT_EQ(maskMembers(clientStatus, "SigIgn", kWatched), inheritedIgnored);
    EXPECT_EQ(maskMembers(clientStatus, "SigBlk", kWatched), inheritedBlocked);
  }
}

// The whole path of a Ctrl+C on a real terminal: the program runs as the
// foreground job of a pseudo-terminal, the client traps SIGINT and goes on, the
// program goes on waiting, the client still owns the terminal and reads the
// next line typed, and the program then ends with the client's outcome.
TEST(RunChildEnd, CtrlCOnTheTerminalReachesTheClientAndTheProgramWaitsForIt) {
  std::optional<PseudoTerminal> pty = openPseudoTerminal();
  if (!pty) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  const int master = pty->master.get();
  const char interrupt = signalCharacter(*pty, VINTR);
  ASSERT_NE(interrupt, 0);

  Sandbox box;
  box.saveConnection("aider", "gpt-6");
  box.installFake("aider",
                  "trap 'echo client:caught' INT\n"
                  "echo client:ready\n"
                  "until read line; do :; done\n"  // a read the trap cut short is tried again
                  "echo \"client:line:$line\"\n"
                  "exit 7");
  LiveVelnor velnor({"aider"}, box.environment(), {}, pty->slave.get(), Start::terminal);
  pty->slave = FileDescriptor();  // the program's alone now: its end is then seen here

  std::string screen;
  ASSERT_TRUE(readUntil(master, "client:ready", screen)) << screen;
  ASSERT_EQ(::write(master, &interrupt, 1), 1);
  ASSERT_TRUE(readUntil(master, "client:caught", screen)) << screen;
  EXPECT_TRUE(velnor.running()) << "the program ended on the interrupt";
  const std::string typed = "next line\n";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_TRUE(readUntil(master, "client:line:next line", screen)) << screen;
  EXPECT_TRUE(readUntil(master, "Velnor: exit status 7", screen)) << screen;
  const RunResult r = velnor.finish();
  EXPECT_EQ(r.exitCode, 1) << "signal " << signalName(r.signal);
}

// The state letter of process `pid` in /proc ('T' when stopped), or 0.
char processState(pid_t pid) {
  const std::string stat = support::readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// A client that stops only itself (as one that reads the terminal raw does on
// Ctrl+Z) stops the program by the same signal, so the shell that waits for the
// job sees it stopped; continuing the program alone continues the client.
TEST(RunChildEnd, AClientThatStopsItselfStopsTheProgramAlikeUntilItIsContinued) {
  struct Case {
    int signal;
    std::string word;  // as the shell names it
  };
  const Case cases[] = {{SIGTSTP, "TSTP"}, {SIGTTIN, "TTIN"}, {SIGTTOU, "TTOU"}, {SIGSTOP, "STOP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(signalName(c.signal));
    Sandbox box;
    box.saveConnection("aider", "gpt-6");
    const std::string pidFile = box.bin().join("aider.pid"), resumed = box.bin().join("aider.resumed");
    box.installFake("aider",
                    "echo $$ > '" + pidFile + "'\nkill -" + c.word + " $$\necho resumed > '" + resumed + "'\nexit 0");
    int fds[2];
    ASSERT_TRUE(support::cloexecPipe(fds));
    FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    LiveVelnor velnor({"aider"}, box.environment(), {}, writeEnd.get(), Start::job);
    writeEnd = FileDescriptor();

    const std::optional<int> stop = velnor.stopped();
    if (!stop) continue;  // a failure already; the client is killed with the program
    EXPECT_EQ(*stop, c.signal) << signalName(*stop);
    EXPECT_FALSE(support::readFile(resumed).has_value()) << "the client went on while the program was stopped";
    const std::string clientPid = support::readFile(pidFile).value_or("");
    if (procAvailable() && !clientPid.empty()) {
      EXPECT_EQ(processState(std::stoi(clientPid)), 'T') << "the client is not stopped";
    }

    ASSERT_EQ(::kill(velnor.pid(), SIGCONT), 0);  // the program alone, not its group
    const RunResult r = velnor.finish();
    EXPECT_EQ(r.exitCode, 0) << "signal " << signalName(r.signal);
    EXPECT_EQ(support::readFile(resumed), "resumed\n");
    std::string printed;
    readUntil(readEnd.get(), "\x01never", printed, 10);
    EXPECT_EQ(printed, "");
  }
}

// The same under a real shell with job control on a pseudo-terminal: the job
// stops, the shell takes the terminal back and goes on with its next command,
// and its fg gives the terminal back to the client, which reads the next line
// typed. A Ctrl+Z typed while the terminal is in its usual mode stops the
// program and the client together, and the job stops only once.
TEST(RunChildEnd, UnderAShellWithJobControlTheJobStopsAndFgBringsItBack) {
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "a shell with job control needs /bin/bash";
  struct Case {
    std::string description;
    std::string stop;  // what the client does before it reads a line
    bool typeSuspend;  // the test types the terminal's suspend character
  };
  const Case cases[] = {
      {"the client stops itself", "kill -TSTP $$", false},
      {"Ctrl+Z typed on the terminal", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    std::optional<PseudoTerminal> pty = openPseudoTerminal();
    if (!pty) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
    const int master = pty->master.get();
    const char suspend = signalCharacter(*pty, VSUSP);
    ASSERT_NE(suspend, 0);

    Sandbox box;
    box.saveConnection("aider", "gpt-6");
    box.installFake("aider", "echo client:ready\n" + c.stop +
                                 "\n"
                                 "until read line; do :; done\n"
                                 "echo \"client:line:$line\"\n"
                                 "exit 0");
    const std::string script =
        "set -m\n"
        "\"$0\" run aider\n"
        "echo \"shell:stopped:$?\"\n"
        "fg\n"
        "echo \"shell:ended:$?\"\n";
    LiveVelnor shell({}, box.environment(), {}, pty->slave.get(), Start::terminal,
                     {"/bin/bash", "--norc", "--noprofile", "-c", script, VELNOR_BINARY});
    pty->slave = FileDescriptor();

    std::string screen;
    ASSERT_TRUE(readUntil(master, "client:ready", screen)) << screen;
    if (c.typeSuspend) {
      ASSERT_EQ(::write(master, &suspend, 1), 1);
    }
    ASSERT_TRUE(readUntil(master, "shell:stopped:" + std::to_string(128 + SIGTSTP), screen)) << screen;
    ASSERT_TRUE(readUntil(master, "run aider", screen.erase(0, screen.find("shell:stopped")))) << screen;  // fg's line
    const std::string typed = "next line\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_TRUE(readUntil(master, "client:line:next line", screen)) << screen;
    EXPECT_TRUE(readUntil(master, "shell:ended:0", screen)) << screen;
    const RunResult r = shell.finish();
    EXPECT_EQ(r.exitCode, 0) << "signal " << signalName(r.signal);
  }
}

TEST(RunChildEnd, TheClientUsesTheProgramsOwnStandardStreams) {
  Sandbox box;
  box.saveConnection("aider", "gpt-6");
  box.installFake("aider", "read line; printf 'out:%s\\n' \"$line\"; printf 'err:%s\\n' \"$line\" >&2");
  const RunResult r = box.run({"aider"}, {}, "hello\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "out:hello\n");
  EXPECT_EQ(r.err, "err:hello\n");
}

// What each open descriptor of this process that a child would inherit refers to.
std::set<std::string> inheritedTargets() {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    const int flags = ::fcntl(fd, F_GETFD);
    std::error_code ignored;
    const auto target = std::filesystem::read_symlink(entry.path(), ignored);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0 && !ignored) out.insert(target.string());
  }
  return out;
}

TEST(RunChildEnd, NoConnectionOfTheBaseAddressProbeReachesTheClient) {
  if (!procAvailable()) GTEST_SKIP() << "listing the client's descriptors needs /proc";
  if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
  auto standin = startStandin();
  ASSERT_TRUE(standin.ok()) << standin.error().text();

  Sandbox box;
  box.saveConnection("aider", "gpt-6");
  const std::string fds = box.bin().join("aider.fds");
  box.installFake("aider", "for f in /proc/$$/fd/*; do /bin/readlink \"$f\"; done > '" + fds + "'; exit 0");
  const std::set<std::string> ours = inheritedTargets();
  const RunResult r = box.run({"aider"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_GE((*standin)->handshakes(), 1) << "the probe never reached the stand-in";

  const std::optional<std::string> listing = support::readFile(fds);
  ASSERT_TRUE(listing.has_value());
  std::istringstream lines(*listing);
  for (std::string target; std::getline(lines, target);) {
    const bool socketOrEvent = target.starts_with("socket:") || target.starts_with("anon_inode:");
    EXPECT_FALSE(socketOrEvent && !ours.contains(target)) << "the client inherited " << target << " from velnor";
  }
}

TEST(RunChildEnd, SettingsAreWrittenEvenWhenClaudeCodeCannotStart) {
  Sandbox box;
  box.saveConnection("claude", "claude-opus-9");
  support::writeFile(box.bin().join("claude"), "#!/nonexistent/interpreter\n", 0755);
  const RunResult r = box.run({"claude"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("Velnor: не удалось запустить " + box.bin().join("claude") + ": ", 0), 0u) << r.err;
  EXPECT_EQ(support::readFile(box.settingsPath()), settingsText("claude-opus-9"));
}

}  // namespace
}  // namespace velnor
