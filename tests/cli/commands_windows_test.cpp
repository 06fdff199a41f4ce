// velnor.exe itself on Windows: its lines reach a pipe as UTF-8, the desktop
// actions are refused with the Windows text, `disconnect continue` puts the
// user's own Continue profile back byte for byte, and `run` hands a client
// found through a batch file its words and the key in the environment alone.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/standin_server.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::RunOptions;
using support::RunResult;
using support::runVelnor;
using support::TempDir;
using support::writeFile;

class VelnorExe : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, const std::string& path = "") const {
    RunOptions options;
    options.env = support::environWith({{"USERPROFILE", home_.path()}, {"PATH", path.empty() ? "C:\\windows" : path}});
    return runVelnor(args, options);
  }

  void saveConnection(const std::string& client, const std::string& model) const {
    writeFile(home_.join(".velnor/" + client + "/connection.json"),
              "{\n  \"key\": \"vn-windows-key\",\n  \"model\": \"" + model + "\"\n}");
  }

  TempDir home_;
};

TEST_F(VelnorExe, PrintsItsLinesAsUtf8AndEndsAsOnLinux) {
  saveConnection("codex", "gpt-5");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;
  };
  const Case cases[] = {
      {{"version"}, 0, "Velnor Connect 0.2.1\n", ""},
      {{"desktop", "open", "claude"},
       1,
       "",
       "Velnor: приложения Claude Desktop и Codex Desktop подключаются пока только на macOS\n"},
      {{"desktop", "prepare", "claude"},
       1,
       "",
       "Velnor: приложения Claude Desktop и Codex Desktop подключаются пока только на macOS\n"},
      {{"Status"}, 1, "", "Velnor: неизвестная команда; velnor help\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  const RunResult status = run({"status"});
  EXPECT_EQ(status.exitCode, 0);
  EXPECT_NE(status.out.find("Claude Code: не подключён\nCodex: подключён, модель gpt-5\n"), std::string::npos)
      << status.out;
}

TEST_F(VelnorExe, DisconnectPutsTheUsersContinueProfileBackByteForByte) {
  // As a save leaves them: the user's own profile kept aside, the managed one
  // in its place and its copy.
  const std::string own = "name: Mine\r\nmodels: []\r\n# привет\r\n";
  const std::string managed = "# Managed by Velnor Connect. Previous profile is preserved for disconnect.\n";
  writeFile(home_.join(".velnor/continue/original.yaml"), own);
  writeFile(home_.join(".velnor/continue/generated.yaml"), managed);
  writeFile(home_.join(".continue/config.yaml"), managed);
  saveConnection("continue", "gpt-5");
  const RunResult r = run({"disconnect", "continue"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Подключение удалено. Ключ можно отозвать в кабинете Velnor.\n");
  EXPECT_EQ(readFile(home_.join(".continue/config.yaml")), own);
  EXPECT_FALSE(readFile(home_.join(".velnor/continue/generated.yaml")).has_value());
  EXPECT_FALSE(readFile(home_.join(".velnor/continue/connection.json")).has_value());
}

TEST_F(VelnorExe, RunHandsABatchFileClientItsWordsAndTheKeyInTheEnvironmentOnly) {
  auto standin = support::StandinServer::start(support::kCandidatePorts[0]);
  ASSERT_TRUE(standin.ok()) << standin.error().text();
  saveConnection("aider", "gpt-5");
  TempDir bin;
  const std::string words = bin.join("words");
  const std::string key = bin.join("key");
  const std::string probe = VELNOR_CHILD_PROBE;
  writeFile(bin.join("aider.cmd"), "@echo off\r\n\"" + probe + "\" args \"" + words + "\" %*\r\n\"" + probe +
                                       "\" env OPENAI_API_KEY \"" + key + "\"\r\n");
  const RunResult r = run({"run", "aider", "--message", "say \"hi\" & <now>"}, bin.path() + ";C:\\windows\\system32");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string expected =
      std::string("--model=openai/gpt-5") + '\0' + "--message" + '\0' + "say \"hi\" & <now>" + '\0';
  EXPECT_EQ(readFile(words), expected);
  EXPECT_EQ(readFile(key), "vn-windows-key");

  ::DeleteFileA(words.c_str());
  const RunResult refused = run({"run", "aider", "--message", "100% sure"}, bin.path() + ";C:\\windows\\system32");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_FALSE(readFile(words).has_value()) << "the batch file ran";
  EXPECT_NE(refused.err.find("командному файлу нельзя безопасно передать аргумент"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace velnor
