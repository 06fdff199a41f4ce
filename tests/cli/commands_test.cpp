// The command line, driven through the real binary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "base/fs.h"
#include "cli/commands.h"
#include "support/run_binary.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::environWith;
using support::kUnset;
using support::listDir;
using support::readFile;
using support::RunOptions;
using support::RunResult;
using support::runVelnor;
using support::TempDir;
using support::writeFile;

// Compared whole with the output of help, so a change to the wording or to the list of clients
// must be made here as well.
const char* const kUsage =
    "velnor setup [claude|codex|aider|continue|opencode|qwen|copilot|pi|cline]\n"
    "velnor models CLIENT\n"
    "velnor run claude|codex|aider|continue|opencode|qwen|copilot|pi|cline [аргументы]\n"
    "velnor desktop prepare claude\n"
    "velnor desktop open claude|codex\n"
    "velnor disconnect CLIENT\n"
    "velnor status\n";

RunOptions withEnv(std::vector<std::string> env) {
  RunOptions options;
  options.env = std::move(env);
  return options;
}

// Points HOME at a temporary directory, so a run finds its .velnor records there and leaves the
// user's own alone.
RunOptions inHome(const std::string& home) { return withEnv(environWith({{"HOME", home}})); }

// One run and all it must produce. Both streams are compared in full, so a stray line on either
// fails the case.
struct OutputCase {
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
};

// Command words are matched with case. Extra words after help, version and status are ignored,
// while disconnect takes exactly one client. Disconnecting gemini succeeds with no record present
// and although status doesn't list that client. All cases share one home, so the check at the end
// covers them together.
TEST(Commands, ExactOutputs) {
  TempDir home;
  const OutputCase cases[] = {
      {{"help"}, 0, kUsage, ""},
      {{"--help"}, 0, kUsage, ""},
      {{"help", "extra"}, 0, kUsage, ""},
      {{"version"}, 0, "Velnor Connect 0.2.1\n", ""},
      {{"--version", "x", "y"}, 0, "Velnor Connect 0.2.1\n", ""},
      {{"HELP"}, 1, "", "Velnor: неизвестная команда; velnor help\n"},
      {{"Setup"}, 1, "", "Velnor: неизвестная команда; velnor help\n"},
      {{""}, 1, "", "Velnor: неизвестная команда; velnor help\n"},
      {{"-h"}, 1, "", "Velnor: неизвестная команда; velnor help\n"},
      {{"run"}, 1, "", "Velnor: velnor run claude|codex|aider|continue|opencode|qwen|copilot|pi|cline\n"},
      {{"disconnect"}, 1, "", "Velnor: укажите клиент\n"},
      {{"disconnect", "vim"}, 1, "", "Velnor: укажите клиент\n"},
      {{"disconnect", "Claude"}, 1, "", "Velnor: укажите клиент\n"},
      {{"disconnect", "claude", "extra"}, 1, "", "Velnor: укажите клиент\n"},
      {{"disconnect", "gemini"}, 0, "Подключение удалено. Ключ можно отозвать в кабинете Velnor.\n", ""},
      {{"status", "ignored", "words"},
       0,
       "Claude Code: не подключён\nCodex: не подключён\nAider: не подключён\nContinue: не подключён\n"
       "OpenCode: не подключён\nQwen Code: не подключён\nGitHub Copilot CLI: не подключён\nPi: не подключён\n"
       "Cline: не подключён\n",
       ""},
  };
  for (const OutputCase& c : cases) {
    RunResult r = runVelnor(c.args, inHome(home.path()));
    std::string label = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.exitCode, c.exitCode) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
  // None of these leaves anything in the home directory.
  EXPECT_TRUE(listDir(home.path()).empty());
}

// Output that cannot be written is a failure, never a success: with standard
// output on a full device, or on a pipe that is full and never read, every
// command that prints ends with status 1 and says why on standard error. The
// wizard then serves nothing and ends at once.
TEST(Commands, OutputThatCannotBeWrittenEndsTheCommandWithStatusOne) {
  // One entry for each command that prints; gemini is used because its disconnect succeeds with
  // nothing stored, so the lost output is the one cause of failure.
  const std::vector<std::vector<std::string>> printing = {
      {"help"}, {"version"}, {"status"}, {"disconnect", "gemini"}, {"setup"}};
  const std::string lost = "Velnor: не удалось записать вывод: ";
  // Checks for one error line with a fixed start; the cause that follows it is left open. The
  // signal goes into the message because a program killed while writing would not end with status
  // 1.
  auto expectLost = [&](const RunResult& r, const std::string& label) {
    EXPECT_EQ(r.exitCode, 1) << label << " signal " << r.signal;
    EXPECT_EQ(r.err.rfind(lost, 0), 0u) << label << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << label << ": " << r.err;
  };
  // No browser opener on PATH: the wizard would only print and serve.
  TempDir bin;
  auto options = [&](const TempDir& home, int output) {
    RunOptions o = withEnv(environWith({{"HOME", home.path()}, {"PATH", bin.path()}}));
    o.output = output;
    // Bounds a run that goes on serving or waiting when it should have ended.
    o.timeoutSeconds = 30;
    return o;
  };

  // Each write to this device fails as if the disk were full, with no need to fill one.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0) << "/dev/full: " << std::strerror(errno);
  for (const auto& args : printing) {
    TempDir home;
    expectLost(runVelnor(args, options(home, full)), args[0] + " to /dev/full");
  }
  ::close(full);

  // A non-blocking pipe filled to the brim whose reader takes nothing: each
  // command waits for room as long as its patience lasts, so they run at once.
  std::vector<std::future<void>> runs;
  for (const auto& args : printing) {
    // The arguments are copied into the task; everything else is captured by reference and
    // outlives it, because the loop at the end waits for each run.
    runs.push_back(std::async(std::launch::async, [&, args] {
      int fds[2];
      // Several children start at the same time, and close-on-exec keeps one from inheriting the
      // pipe ends made for another.
      ASSERT_TRUE(support::cloexecPipe(fds));
      // The flag belongs to the open pipe end and not to the descriptor number, so the child's
      // standard output, a duplicate of it, is non-blocking too.
      ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
      const std::string filler(65536, 'x');
      // A write this large may go in partly, so it is repeated until no more fits.
      while (::write(fds[1], filler.data(), filler.size()) > 0) {
      }
      // Shows that the loop ended because the pipe was full and not for another reason.
      ASSERT_EQ(errno, EAGAIN);
      TempDir home;
      // The read end stays open until the run is over; closing it earlier would test a broken pipe
      // instead of a full one.
      expectLost(runVelnor(args, options(home, fds[1])), args[0] + " to a full pipe");
      ::close(fds[0]);
      ::close(fds[1]);
    }));
  }
  // Waits for each task, and would pass on an exception thrown in one.
  for (auto& run : runs) run.get();
}

// Each client's record is damaged or complete in its own way, and a bad one must cost only its own
// line: the exit code stays 0 and standard error stays empty.
TEST(Commands, StatusReportsEveryRecordAndNeverFails) {
  TempDir home;
  writeFile(home.join(".velnor/claude/connection.json"),
            "{\n  \"key\": \"vn-1\",\n  \"model\": \"claude-sonnet-5-5\"\n}", 0600);
  // Text that isn't JSON counts as no connection.
  writeFile(home.join(".velnor/codex/connection.json"), "{not json", 0600);
  // The key is found although its name is in capitals. With no model stored the client still
  // counts as connected, and its line ends in a space after "модель".
  writeFile(home.join(".velnor/aider/connection.json"), R"({"KEY":"vn-2"})", 0600);
  // A record that is a directory, and one that is a link to nowhere.
  ASSERT_EQ(::mkdir(home.join(".velnor/continue").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/nonexistent/target", home.join(".velnor/continue/connection.json").c_str()), 0);
  // A complete record for a client that status doesn't list, so it must add no line.
  writeFile(home.join(".velnor/gemini/connection.json"), R"({"key":"vn-3","model":"g"})", 0600);
  writeFile(home.join(".velnor/qwen/connection.json"), R"({"key":"vn-4","model":"qwen3-coder-plus"})", 0600);
  writeFile(home.join(".velnor/pi/connection.json"), R"({"key":"vn-5","model":"qwen3-coder:high"})", 0600);

  RunResult r = runVelnor({"status"}, inHome(home.path()));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Claude Code: подключён, модель claude-sonnet-5-5\n"
            "Codex: не подключён\n"
            "Aider: подключён, модель \n"
            "Continue: не подключён\n"
            "OpenCode: не подключён\n"
            "Qwen Code: подключён, модель qwen3-coder-plus\n"
            "GitHub Copilot CLI: не подключён\n"
            "Pi: подключён, модель qwen3-coder:high\n"
            "Cline: не подключён\n");

  ::unlink(home.join(".velnor/continue/connection.json").c_str());
  // The link has to be removed first, since mkdir fails on a name that is taken. Now the record
  // path itself is a directory, which also reads as no connection.
  ASSERT_EQ(::mkdir(home.join(".velnor/continue/connection.json").c_str(), 0700), 0);
  r = runVelnor({"status"}, inHome(home.path()));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Continue: не подключён\n"), std::string::npos);
}

// A record edited by hand can hold terminal controls in its model: status shows
// them escaped, so none reaches the terminal, and still shows the rest as stored.
TEST(Commands, StatusShowsControlsInAModelEscaped) {
  TempDir home;
  const std::pair<const char*, const char*> records[] = {
      {"claude", R"({"key":"vn-1","model":"claude\u001b]52;c;aGVsbG8=\u0007"})"},
      {"codex", R"({"key":"vn-1","model":"\u001b[2J\u001b[Hgpt"})"},
      {"aider", R"({"key":"vn-1","model":"gpt\u009b2J\u007f"})"},
      {"continue", R"({"key":"vn-1","model":"a\\x1b\nb\tc"})"},
      {"opencode", R"({"key":"vn-1","model":"модель"})"},
      {"qwen", R"({"key":"vn-1","model":"qwen/qwen3-coder:free"})"},
      {"copilot", R"({"key":"vn-1","model":"\u001b[8mgpt"})"},
      {"pi", R"({"key":"vn-1","model":"qwen3-coder:high"})"},
  };
  for (const auto& [client, record] : records) {
    writeFile(home.join(".velnor/" + std::string(client) + "/connection.json"), record, 0600);
  }
  RunResult r = runVelnor({"status"}, inHome(home.path()));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // U+009B is the two bytes c2 9b in UTF-8, so it shows as \xc2\x9b. In the Continue record JSON
  // turns \\x1b into a backslash and the letters x1b; the backslash is then doubled, which sets it
  // apart from a real ESC. Cyrillic letters and the colon in a model id pass unchanged.
  EXPECT_EQ(r.out,
            "Claude Code: подключён, модель claude\\x1b]52;c;aGVsbG8=\\x07\n"
            "Codex: подключён, модель \\x1b[2J\\x1b[Hgpt\n"
            "Aider: подключён, модель gpt\\xc2\\x9b2J\\x7f\n"
            "Continue: подключён, модель a\\\\x1b\\x0ab\\x09c\n"
            "OpenCode: подключён, модель модель\n"
            "Qwen Code: подключён, модель qwen/qwen3-coder:free\n"
            "GitHub Copilot CLI: подключён, модель \\x1b[8mgpt\n"
            "Pi: подключён, модель qwen3-coder:high\n"
            "Cline: не подключён\n");
}

TEST(Commands, HomeUnsetOrEmptyStopsStateCommands) {
  // An empty HOME must be treated like a missing one, otherwise the state paths would be built on
  // an empty string.
  for (const char* value : {kUnset, ""}) {
    // One command that reads the state and one that removes it; both must stop before printing
    // anything on standard output.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"status"}, std::vector<std::string>{"disconnect", "claude"}}) {
      RunResult r = runVelnor(args, withEnv(environWith({{"HOME", value}})));
      EXPECT_EQ(r.exitCode, 1) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_EQ(r.err, "Velnor: $HOME не задан\n") << args[0];
    }
  }
}

TEST(Commands, ARecordThatIsNotARegularFileReadsAsNoConnection) {
  // A FIFO would block a read forever, /dev/zero never ends, and a file past the
  // read limit is refused before it fills memory.
  struct Case {
    const char* name;
    // Makes the object at the record path; the directories above it already exist by then.
    std::function<void(const std::string& record)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& record) { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const std::string& record) { ASSERT_EQ(::symlink("/dev/zero", record.c_str()), 0); }},
      {"a file past the read limit",
       [](const std::string& record) {
         writeFile(record, R"({"key":"vn-1","model":"gpt"})", 0600);
         // Lengthens the file with zero bytes to one past kReadLimit without writing them out. The
         // record at its start is well formed, so the case turns on the size.
         ASSERT_EQ(::truncate(record.c_str(), static_cast<off_t>(kReadLimit) + 1), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    // Made by hand, because mkfifo and symlink create no parent directories.
    ASSERT_EQ(::mkdir(home.join(".velnor").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(home.join(".velnor/codex").c_str(), 0700), 0);
    c.make(home.join(".velnor/codex/connection.json"));
    RunOptions options = inHome(home.path());
    // Keeps a read that hangs on the FIFO, or never reaches the end of /dev/zero, from holding up
    // the whole suite.
    options.timeoutSeconds = 20;

    RunResult status = runVelnor({"status"}, options);
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(status.out,
              "Claude Code: не подключён\nCodex: не подключён\nAider: не подключён\nContinue: не подключён\n"
              "OpenCode: не подключён\nQwen Code: не подключён\nGitHub Copilot CLI: не подключён\nPi: не подключён\n"
              "Cline: не подключён\n");
    EXPECT_EQ(status.err, "");

    // The same record that status shows as not connected stops run with status 1 and a single
    // error line, since run can't go on without a connection.
    RunResult run = runVelnor({"run", "codex"}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("Velnor: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(Commands, DisconnectRemovesRecordAndSettingsOnly) {
  TempDir home;
  writeFile(home.join(".velnor/claude/connection.json"), R"({"key":"vn-1","model":"claude-x"})", 0600);
  writeFile(home.join(".velnor/claude/settings.json"), "{}", 0600);
  // A second client's record, there to show that disconnecting one client leaves the others alone.
  writeFile(home.join(".velnor/codex/connection.json"), R"({"key":"vn-1","model":"gpt"})", 0600);
  RunResult r = runVelnor({"disconnect", "claude"}, inHome(home.path()));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Подключение удалено. Ключ можно отозвать в кабинете Velnor.\n");
  // Both the record and the settings file must be gone, not just the record.
  EXPECT_TRUE(listDir(home.join(".velnor/claude")).empty());
  EXPECT_TRUE(readFile(home.join(".velnor/codex/connection.json")).has_value());
}

}  // namespace
}  // namespace velnor

namespace velnor {
namespace {

TEST(Commands, CredentialHelperRefusesOutputThatIsNotAPipe) {
  // Standard output redirected to a regular file: the check stops the command
  // before any desktop action runs.
  TempDir home;
  const std::string outFile = home.join("out.txt");
  // With sh -c the first argument after the script becomes $0, which is how the binary's path gets
  // in. exec replaces the shell with the program, so the exit code and the error text are the
  // program's own.
  RunResult r = support::runProgram(
      "/bin/sh", {"-c", std::string("exec \"$0\" desktop credential claude > ") + outFile, VELNOR_BINARY},
      inHome(home.path()));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Velnor: вывод ключа доступен только через канал помощника авторизации приложения\n");
  // The shell creates the file before the program starts, so it exists and must be empty: no part
  // of a key got into it.
  EXPECT_EQ(readFile(outFile), "");
}

}  // namespace
}  // namespace velnor

namespace velnor {
namespace {

// Exactly two words are needed, whatever they are. Then the client is checked, and for prepare
// only claude passes; the action word comes last. So "prepare codex" gets the client message, and
// "close claude" the action message. Words are matched with case here too, and credential is
// parsed although no message names it.
TEST(DesktopCommand, WordsAreJudgedCountFirstThenClientThenAction) {
  const std::string usage = "velnor desktop prepare claude | velnor desktop open claude|codex";
  const std::string client = "укажите клиент Claude или Codex, для prepare доступен Claude";
  const std::string action = "укажите действие: prepare или open";
  struct Case {
    std::vector<std::string> words;
    std::string error;  // empty: parsed
    // Compared only when error is empty; the rows that expect an error leave it at its default.
    DesktopAction parsed = DesktopAction::open;
  };
  const Case cases[] = {
      {{}, usage},
      {{"open"}, usage},
      {{"open", "claude", "extra"}, usage},
      {{"prepare", "codex"}, client},
      {{"open", "aider"}, client},
      {{"open", "Claude"}, client},
      {{"close", "gemini"}, client},  // the client is judged before the action word
      {{"close", "claude"}, action},
      {{"Open", "codex"}, action},
      {{"prepare", "claude"}, "", DesktopAction::prepare},
      {{"open", "codex"}, "", DesktopAction::open},
      {{"credential", "codex"}, "", DesktopAction::credential},
  };
  for (const Case& c : cases) {
    // Joins the words for the failure messages, since many rows expect the same error text and
    // would look alike.
    std::string shown;
    for (const auto& w : c.words) shown += w + " ";
    Result<DesktopCommand> parsed = parseDesktopCommand(c.words);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed.ok()) << shown << parsed.error().text();
      EXPECT_EQ(parsed->action, c.parsed) << shown;
      // The parsed client must be the very entry that findClient gives for the second word, so
      // parser and client lookup can't drift apart.
      EXPECT_EQ(parsed->client, findClient(c.words[1])) << shown;
    } else {
      ASSERT_FALSE(parsed.ok()) << shown;
      EXPECT_EQ(parsed.error().text(), c.error) << shown;
    }
  }
}

}  // namespace
}  // namespace velnor
