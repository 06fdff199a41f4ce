// Windows children: every word reaches the child as given, a batch file gets
// its words through cmd.exe or nothing runs at all, the end of a child reads
// as on POSIX, and a foreground child lives in a job that ends it with the
// program.
#include "process/child_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "base/environment.h"
#include "base/win32.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;
using support::writeFile;

// Path of the helper program, set by the build. Its first argument picks what it does: "args",
// "env", "exit", "job", "foreground" or "sleep".
const std::string kProbe = VELNOR_CHILD_PROBE;

// Reads the words the probe wrote, each ended by a NUL. An empty word still counts: "a\0\0b\0"
// gives "a", "" and "b". Text after the last NUL is dropped, and a missing file gives an empty
// list.
std::vector<std::string> wordsIn(const std::string& file) {
  std::vector<std::string> words;
  const std::string all = readFile(file).value_or("");
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(all.substr(start, end - start));
  }
  return words;
}

// Words a client is given that the command line must carry unchanged.
const std::vector<std::string> kWords = {"--model",
                                         "two words",
                                         "",
                                         "say \"hi\"",
                                         "trailing\\",
                                         "C:\\dir with space\\",
                                         "a\\\"b",
                                         "привет, мир",
                                         "a&b|c<d>e^f",
                                         "%USERPROFILE%",
                                         "model_providers.velnor.base_url=\"https://localhost:47611/v1\""};

// Comparing whole lists also catches a lost empty word, a split word or a changed order.
TEST(StartProcessWindows, EveryWordArrivesAsGiven) {
  TempDir dir;
  const std::string file = dir.join("words");
  std::vector<std::string> args = {"args", file};
  // "args" and the file name are for the probe itself; the expected file holds only the words
  // after them.
  args.insert(args.end(), kWords.begin(), kWords.end());
  ASSERT_TRUE(runAndWait(kProbe, args, environmentEntries()).ok());
  EXPECT_EQ(wordsIn(file), kWords);
}

// PATH is left out of the given list, so "(unset)" in the second run shows that the child did not
// inherit it from this process. Both runs use the same file, so the second must replace
// "vn-secret".
TEST(StartProcessWindows, TheEnvironmentIsExactlyTheOneGiven) {
  TempDir dir;
  const std::string file = dir.join("value");
  std::vector<std::string> environment = {"VELNOR_API_KEY=vn-secret", "SYSTEMROOT=C:\\windows"};
  ASSERT_TRUE(runAndWait(kProbe, {"env", "VELNOR_API_KEY", file}, environment).ok());
  EXPECT_EQ(readFile(file), "vn-secret");
  ASSERT_TRUE(runAndWait(kProbe, {"env", "PATH", file}, environment).ok());
  EXPECT_EQ(readFile(file), "(unset)");
}

// The words are parsed twice here: by cmd.exe, which expands %* in the script, and then by the
// probe's own argument splitting.
TEST(StartProcessWindows, ABatchFileGetsItsWordsThroughTheCommandInterpreter) {
  TempDir dir;
  const std::string file = dir.join("words");
  const std::string script = dir.join("client.cmd");
  // As npm's shims pass their words on to node.
  writeFile(script, "@echo off\r\n\"" + kProbe + "\" args \"" + file + "\" %*\r\n");
  // Outside quotes, & | < > ^ and parentheses mean something to cmd.exe. In "say \"hi\" & calc"
  // the inner quotes come before the &, so they must not leave cmd.exe outside its quoted state
  // when it reaches that character.
  const std::vector<std::string> words = {"--model",
                                          "a & b",
                                          "c|d",
                                          "(e)",
                                          "^f",
                                          "<g>",
                                          "two words",
                                          "dir\\",
                                          "",
                                          "a\\\"b",
                                          "say \"hi\" & calc",
                                          "model_provider=\"velnor\""};
  Status ran = runAndWait(script, words, environmentEntries());
  ASSERT_TRUE(ran.ok()) << ran.error().text();
  EXPECT_EQ(wordsIn(file), words);
}

// The script ignores its arguments and creates the file whenever it runs, so a missing file shows
// that the refusal came before any start.
TEST(StartProcessWindows, ABatchFileIsRefusedAWordTheInterpreterWouldRead) {
  TempDir dir;
  const std::string file = dir.join("ran");
  const std::string script = dir.join("client.cmd");
  writeFile(script, "@echo off\r\necho ran> \"" + file + "\"\r\n");
  // Quotes do not help with these words: cmd.exe expands %NAME% inside them too, and a line break
  // ends the command.
  for (const std::string& word :
       {std::string("%USERPROFILE%"), std::string("100% & echo pwned"), std::string("first\r\nsecond")}) {
    Status ran = runAndWait(script, {"-p", word}, environmentEntries());
    ASSERT_FALSE(ran.ok()) << word;
    EXPECT_EQ(ran.error().text(), "не удалось запустить " + script +
                                      ": командному файлу нельзя безопасно передать аргумент со знаком процента или "
                                      "переводом строки");
    EXPECT_FALSE(readFile(file).has_value()) << "the batch file ran for " << word;
  }
}

TEST(StartProcessWindows, TheEndReadsAsOnPosix) {
  struct Case {
    std::string status;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {"0", ""},
      {"3", "exit status 3"},
      {"0xC0000005", "exit status 3221225477"},
      {"0xC000013A", "signal: interrupt"},  // Ctrl+C or Ctrl+Break ended it
  };
  for (const Case& c : cases) {
    Status ended = runAndWait(kProbe, {"exit", c.status}, environmentEntries());
    // Success is mapped to "", so one comparison covers both outcomes. Exit codes read as unsigned
    // 32-bit decimals: 0xC0000005 is 3221225477, not -1073741819.
    EXPECT_EQ(ended.ok() ? "" : ended.error().text(), c.error) << c.status;
    if (!ended.ok()) {
      // Only the interrupt status may yield a signal; an ordinary failure such as 3 must yield
      // none.
      EXPECT_EQ(signalThatEndedChild(ended.error()),
                c.status == "0xC000013A" ? std::optional<int>(SIGINT) : std::nullopt);
    }
  }
}

// The failure must be recognisable by its error kind, not just by its text.
TEST(StartProcessWindows, AMissingProgramIsNotFound) {
  Result<ChildProcess> child = startProcess("C:/velnor-no-such-program.exe", {}, environmentEntries());
  ASSERT_FALSE(child.ok());
  EXPECT_TRUE(child.error().is(errNotExist)) << child.error().text();
}

TEST(RunInForegroundWindows, TheChildRunsInAJob) {
  TempDir dir;
  const std::string file = dir.join("job");
  ASSERT_TRUE(runInForeground(kProbe, {"job", file}, environmentEntries()).ok());
  EXPECT_EQ(readFile(file), "job");
}

// The program ended by force (as by the task manager) takes its client along.
TEST(RunInForegroundWindows, TheChildDoesNotOutliveTheProgram) {
  TempDir dir;
  const std::string pidFile = dir.join("pid");
  // Two probes are needed, because the test cannot kill itself: the first stands for the program,
  // and the second is its client, whose process id lands in pidFile.
  std::wstring line = widen("\"" + kProbe + "\" foreground \"" + kProbe + "\" sleep \"" + pidFile + "\" 60000");
  STARTUPINFOW info{};
  info.cb = sizeof info;
  PROCESS_INFORMATION program{};
  // CreateProcessW may write to its command line, so it gets a mutable buffer.
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &info, &program));
  SystemHandle programProcess(program.hProcess), programThread(program.hThread);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!readFile(pidFile).has_value() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // If the wait ran out with no file, "0" stands in and the next check fails with a clear message.
  const DWORD clientId = static_cast<DWORD>(std::stoul(readFile(pidFile).value_or("0")));
  ASSERT_NE(clientId, 0U) << "the client did not start";
  // Opened while the client still runs: the handle keeps its id from being reused and lets its end
  // be waited for later.
  SystemHandle client(::OpenProcess(SYNCHRONIZE, FALSE, clientId));
  ASSERT_TRUE(client.valid());
  // A zero timeout only asks whether the client is still alive, so that its later end can be put
  // down to the program's.
  ASSERT_EQ(::WaitForSingleObject(client.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  ::TerminateProcess(programProcess.get(), 1);
  // TerminateProcess leaves the program no chance to run cleanup code, so the client's end must
  // come from the system. That may take a moment, hence up to ten seconds.
  EXPECT_EQ(::WaitForSingleObject(client.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the client goes on without the program";
}

}  // namespace
}  // namespace velnor
