// `velnor setup` as the user runs it: the real binary, a temporary home, the
// service stand-in, and a fake browser opener on PATH.

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "base/settings.h"
#include "store/clients.h"
#include "support/private_network.h"
#include "support/run_binary.h"
#include "support/standin_server.h"
#include "support/temp_home.h"
#include "wizard/raw_http.h"
#include "wizard/wizard_process.h"

namespace velnor {
namespace {

using namespace std::chrono_literals;
using support::RawConnection;
using support::TempDir;
using support::WizardProcess;

// Every file under `dir` with its content, so a test can tell whether anything changed.
void snapshot(const std::string& dir, std::map<std::string, std::string>& files) {
  // A directory that cannot be opened adds nothing, so a missing root gives the same empty map as
  // an empty one.
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a link to a directory is handled as a file and a loop of
    // links cannot recurse without end. An entry that vanished since readdir is skipped.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Directories get an entry too, told apart by the trailing slash. Without it a request that
      // created an empty directory would look as if it had changed nothing.
      files[path + "/"] = "";
      snapshot(path, files);
    } else {
      // An unreadable file keeps its place in the map under a marker text, so its appearance still
      // counts as a change.
      files[path] = support::readFile(path).value_or("<unreadable>");
    }
  }
  ::closedir(d);
}

// Keys are full paths and the root itself gets no entry, which is why an untouched temporary home
// compares equal to an empty map.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
  std::map<std::string, std::string> files;
  snapshot(dir, files);
  return files;
}

// The processes whose parent is `pid` (Linux /proc).
std::vector<std::string> childrenOf(pid_t pid) {
  std::vector<std::string> found;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return found;
  // The walk takes all names in /proc, not just the numeric ones. Those without a readable stat
  // file fail at getline, as does a process that ended after readdir returned it.
  while (dirent* e = ::readdir(d)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so parsing
    // starts after the last one. For "42 (a) b) S 7" the rest is " S 7", which gives state S and
    // parent 7.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == pid) {
      // The whole line is kept, so a failed comparison prints the name and state of the child. An
      // exited child that was not waited for still has its line here, with state Z.
      found.push_back(line);
    }
  }
  ::closedir(d);
  return found;
}

// GoogleTest builds a new fixture for each test, so the tests share neither home nor PATH
// directory. The helpers build requests as text and send them over a RawConnection to a running
// wizard process.
class WizardCommandTest : public ::testing::Test {
 protected:
  std::vector<std::string> env(std::string home) {
    // PATH holds nothing but the test's own directory, so no browser opener of the machine can be
    // found and started.
    return support::environWith({{"HOME", std::move(home)}, {"PATH", bin.path()}});
  }

  // One request on a fresh connection; the whole reply, or "" when none came.
  std::string ask(unsigned short port, const std::string& request) {
    // A failed connect is not checked here: sending on that socket fails and gives "".
    // statusLine("") is "" again, so the caller's comparison fails with a plain mismatch.
    RawConnection c(port);
    if (!c.send(request)) return "";
    return c.readReply().value_or("");
  }

  std::string post(const std::string& listener, const std::string& token, std::string_view path,
                   std::string_view body) {
    // Host and Origin both come from the listener, so the result is a request the wizard accepts
    // if token and body are right. The tests for rejections edit this text afterwards.
    // Content-Length counts bytes, not characters.
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: " + listener + "\r\nOrigin: http://" + listener +
           "\r\nX-Velnor-Token: " + token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
  }

  TempDir home;
  TempDir bin;  // the whole PATH of the wizard
};

TEST_F(WizardCommandTest, PrintsTheAddressAndHandsItToTheBrowserOpener) {
  const std::string opened = bin.join("opened");
  // The script writes the argument count and then the arguments, one on each line. It writes to a
  // temporary name and renames it, so the polling loop below cannot read a half-written file.
  support::writeFile(bin.join(std::string(browserCommand())),
                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + opened + ".tmp\" && mv \"" + opened +
                         ".tmp\" \"" + opened + "\"\n",
                     0755);
  // The script calls mv, so this test needs the system directories as well. The test's directory
  // comes first, so its opener wins over an installed one of the same name.
  std::vector<std::string> environment =
      support::environWith({{"HOME", home.path()}, {"PATH", bin.path() + ":/usr/bin:/bin"}});
  WizardProcess wizard(VELNOR_BINARY, {"setup", "claude"}, environment);
  ASSERT_TRUE(wizard.started());
  std::string listener, token;
  ASSERT_TRUE(wizard.parseAddress(listener, token)) << wizard.readOutput(2);
  // The token sits behind the "#". Browsers keep that part to themselves and do not send it with
  // the request for the page.
  const std::string address = "http://" + listener + "/#" + token;
  EXPECT_EQ(wizard.readOutput(2), "Откройте настройку Velnor: " + address +
                                      " \nПосле сохранения вернитесь в терминал. Ctrl+C закрывает мастер.\n");

  std::optional<std::string> argument;
  // The opener runs on its own after the address is printed, so its file may come late. The loop
  // allows 300 rounds of 100 ms, about 30 seconds, and ends as soon as the file can be read.
  for (int i = 0; i < 300 && !argument; ++i) {
    argument = support::readFile(opened);
    if (!argument) std::this_thread::sleep_for(100ms);
  }
  // The leading 1 is the argument count: the address arrived whole, not split, and with nothing
  // added.
  EXPECT_EQ(argument, "1\n" + address + "\n");

  std::string page = ask(wizard.port(listener), "GET / HTTP/1.1\r\nHost: " + listener + "\r\n\r\n");
  EXPECT_EQ(support::statusLine(page), "HTTP/1.1 200 OK");
  EXPECT_NE(page.find(R"(const initialClient = "claude";)"), std::string::npos);
  // The page is handed out to a request that carries no token, so its text must not contain the
  // token.
  EXPECT_EQ(page.find(token), std::string::npos);
}

TEST_F(WizardCommandTest, OpenerThatCannotStartLeavesNoChildBehind) {
  // The opener ends at once with a failure; the wizard neither waits for it nor
  // leaves it as a zombie, and serves on.
  support::writeFile(bin.join(std::string(browserCommand())), "#!/bin/sh\nexit 3\n", 0755);
  // The narrow PATH is enough here, because the script names /bin/sh by its full path and exit is
  // built into the shell.
  WizardProcess wizard(VELNOR_BINARY, {"setup"}, env(home.path()));
  std::string listener, token;
  ASSERT_TRUE(wizard.parseAddress(listener, token));
  // The page is served, which also shows the opener was started and left.
  EXPECT_EQ(support::statusLine(ask(wizard.port(listener), "GET / HTTP/1.1\r\nHost: " + listener + "\r\n\r\n")),
            "HTTP/1.1 200 OK");
  // No child at all, running or a zombie: the opener belongs to init, not to the wizard.
  EXPECT_EQ(childrenOf(wizard.pid()), std::vector<std::string>{});
}

TEST_F(WizardCommandTest, RefusesAnUnknownClientThroughTheCommandLayer) {
  // The first element spells out its type because the element type of the braced list is deduced
  // from it. "Claude" shows that client names are matched with their case.
  for (std::vector<std::string> args : {std::vector<std::string>{"setup", "cursor"}, {"models", "Claude"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    support::RunOptions options;
    options.env = env(home.path());
    support::RunResult r = support::runVelnor(args, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Velnor: неизвестный клиент\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(WizardCommandTest, SavesAndRemovesWhileRejectionsChangeNoFile) {
  if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
  auto standin = support::StandinServer::start(support::kCandidatePorts[0]);
  ASSERT_TRUE(standin.ok()) << standin.error().text();
  const std::string key = std::string(keyPrefix()) + "wizard-test-key";

  WizardProcess wizard(VELNOR_BINARY, {"setup"}, env(home.path()));
  std::string listener, token;
  ASSERT_TRUE(wizard.parseAddress(listener, token));
  const unsigned short port = wizard.port(listener);
  const std::string saveBody = R"({"client":"claude","key":")" + key + R"(","model":"claude-opus-4-5"})";

  std::string offByOne = token;
  offByOne.back() = offByOne.back() == '0' ? '1' : '0';
  std::string wrongHost = post(listener, token, "/save", saveBody);
  wrongHost.replace(wrongHost.find("Host: 127.0.0.1"), 15, "Host: localhost");
  std::string noOrigin = post(listener, token, "/save", saveBody);
  noOrigin.erase(noOrigin.find("Origin: "),
                 noOrigin.find("\r\n", noOrigin.find("Origin: ")) + 2 - noOrigin.find("Origin: "));
  const std::vector<std::pair<std::string, std::string>> rejected = {
      {wrongHost, "HTTP/1.1 403 Forbidden"},
      {noOrigin, "HTTP/1.1 403 Forbidden"},
      {post(listener, offByOne, "/save", saveBody), "HTTP/1.1 403 Forbidden"},
      {post(listener, "", "/disconnect", R"({"client":"claude"})"), "HTTP/1.1 403 Forbidden"},
      {"GET /save HTTP/1.1\r\nHost: " + listener + "\r\nX-Velnor-Token: " + token + "\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {post(listener, token, "/save", R"({"client":"claude","key":5})"), "HTTP/1.1 400 Bad Request"},
      {post(listener, token, "/save", R"({"client":"cursor","key":"vn-x"})"), "HTTP/1.1 400 Bad Request"},
      {post(listener, token, "/save", "[" + saveBody + "]"), "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& [request, status] : rejected) {
    SCOPED_TRACE(request.substr(0, request.find("\r\n")));
    EXPECT_EQ(support::statusLine(ask(port, request)), status);
  }
  EXPECT_EQ(filesUnder(home.path()), (std::map<std::string, std::string>{}));

  std::string models = ask(port, post(listener, token, "/models", R"({"client":"claude","key":")" + key + R"("})"));
  EXPECT_EQ(support::bodyOf(models), R"([{"id":"claude-haiku-4-5","display_name":"Claude Haiku 4.5"},)"
                                     R"({"id":"claude-opus-4-5","display_name":"Claude Opus 4.5"},)"
                                     R"({"id":"claude-sonnet-4-5","display_name":"Claude Sonnet 4.5"}])"
                                     "\n");
  EXPECT_EQ(filesUnder(home.path()), (std::map<std::string, std::string>{}));

  EXPECT_EQ(support::bodyOf(ask(port, post(listener, token, "/save", saveBody))), R"({"ok":true})");
  const std::string record = home.join(".velnor/claude/connection.json");
  const std::string saved = "{\n  \"key\": \"" + key + "\",\n  \"model\": \"claude-opus-4-5\"\n}";
  EXPECT_EQ(support::readFile(record), saved);

  // The stored key is used when none is given; a model outside the catalogue is refused.
  std::string refused = ask(port, post(listener, token, "/save", R"({"client":"claude","model":"gpt-5"})"));
  EXPECT_EQ(support::statusLine(refused), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(support::bodyOf(refused), "выберите доступную модель\n");
  EXPECT_EQ(support::readFile(record), saved);

  EXPECT_EQ(support::bodyOf(ask(port, post(listener, token, "/disconnect", R"({"client":"claude"})"))),
            R"({"ok":true})");
  EXPECT_FALSE(support::readFile(record));
}

// The shell lowers its own limit and then execs the binary, so the wizard inherits the limit and
// takes over the shell's process. "sh" fills $0 and the binary path becomes $1. The test program
// keeps its own limit, which has to cover its 192 sockets.
TEST_F(WizardCommandTest, OutOfDescriptorsTheLongestIdleConnectionMakesRoom) {
  // A hard limit of 64 descriptors, which the wizard cannot raise, and three
  // times as many browser connections that each load the page and stay open.
  WizardProcess wizard("/bin/sh", {"-c", "ulimit -n 64 && exec \"$1\" setup", "sh", VELNOR_BINARY}, env(home.path()));
  std::string listener, token;
  ASSERT_TRUE(wizard.parseAddress(listener, token)) << wizard.errors();
  const unsigned short port = wizard.port(listener);
  const std::string page = "GET / HTTP/1.1\r\nHost: " + listener + "\r\n\r\n";

  // RawConnection can be neither copied nor moved, so the vector holds pointers. Keeping them here
  // holds the client ends open until the test finishes.
  std::vector<std::unique_ptr<RawConnection>> open;
  for (int i = 0; i < 192; ++i) {
    open.push_back(std::make_unique<RawConnection>(port, 5));
    ASSERT_TRUE(open.back()->send(page)) << "connection " << i;
    // The full reply is read before the next connection opens, so the earlier ones are idle by
    // then and the first has been idle the longest.
    std::optional<std::string> reply = open.back()->readReply();
    ASSERT_TRUE(reply) << "connection " << i << " got no page; the wizard said: " << wizard.errors();
    ASSERT_EQ(support::statusLine(*reply), "HTTP/1.1 200 OK") << "connection " << i;
  }
  // The first connections were closed to make room; the latest is still kept alive.
  EXPECT_TRUE(open.front()->closedByServer());
  // A second request on the same socket succeeds only if the server kept it open after the first
  // reply.
  ASSERT_TRUE(open.back()->send(page));
  std::optional<std::string> again = open.back()->readReply();
  ASSERT_TRUE(again);
  EXPECT_EQ(support::statusLine(*again), "HTTP/1.1 200 OK");
}

// The offline demo as a developer starts it, with this build's programs in the
// place of those it would build (its cmake records how it was asked to build
// and builds nothing): the page is this platform's own, every client starts at
// its own preferred model, and Ctrl+C ends it and removes its temporary home.
TEST_F(WizardCommandTest, TheDemoShowsThisPlatformsPageWithEachClientsOwnDefault) {
  if (std::optional<std::string> why = support::noPrivateNetwork()) GTEST_SKIP() << *why;
  const std::string calls = bin.join("cmake.calls");
  support::writeFile(bin.join("cmake"), "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + calls + "'\n", 0755);
  support::writeFile(bin.join(std::string(browserCommand())), "#!/bin/sh\nexit 0\n", 0755);
  const TempDir build;
  std::filesystem::create_directories(build.join("tests"));
  std::filesystem::create_symlink(VELNOR_BINARY, build.join("velnor"));
  std::filesystem::create_symlink(VELNOR_STANDIN, build.join("tests/velnor-standin"));
  const std::vector<std::string> environment =
      support::environWith({{"PATH", bin.path() + ":/usr/bin:/bin"}, {"VELNOR_DEMO_BUILD", build.path()}});
  // A job of its own, so that a Ctrl+C reaches the whole demo, which takes it as
  // the default action says, however this test was started.
  WizardProcess demo("/bin/bash", {VELNOR_TEST_SOURCE_DIR "/scripts/demo-wizard.sh"}, environment,
                     support::SpawnAs::job);
  std::string listener, token;
  ASSERT_TRUE(demo.parseAddress(listener, token)) << demo.readOutput(3) << demo.errors();

  const std::string desktopApps = systemName() == "darwin" ? "ON" : "OFF";
  EXPECT_NE(support::readFile(calls).value_or("").find(" -DVELNOR_DESKTOP_APPS=" + desktopApps + " "),
            std::string::npos)
      << support::readFile(calls).value_or("(cmake was not called)");
  const std::string key = std::string(keyPrefix()) + "demo-key";
  for (const ClientInfo& client : clientTable()) {
    if (client.preferredModels.empty()) continue;
    SCOPED_TRACE(client.id);
    const std::string models = support::bodyOf(ask(
        demo.port(listener),
        post(listener, token, "/models", R"({"client":")" + std::string(client.id) + R"(","key":")" + key + R"("})")));
    EXPECT_NE(models.find(R"({"id":")" + client.preferredModels.front() + R"(")"), std::string::npos) << models;
  }

  std::smatch shown;
  const std::string output = demo.readOutput(3);
  ASSERT_TRUE(std::regex_search(output, shown, std::regex("temporary HOME ([^;]+);"))) << output;
  ASSERT_TRUE(std::filesystem::exists(shown[1].str()));
  ASSERT_EQ(::kill(-demo.pid(), SIGINT), 0);
  EXPECT_EQ(demo.awaitExit(), 130) << demo.errors();
  EXPECT_FALSE(std::filesystem::exists(shown[1].str())) << "the demo left its temporary home";
}

TEST_F(WizardCommandTest, EmptyHomeEndsTheWizardThroughTheCommandLayer) {
  // With HOME empty the wizard still starts and prints its address; the failure comes with the
  // first request that needs the stored key.
  WizardProcess wizard(VELNOR_BINARY, {"setup"}, env(""));
  std::string listener, token;
  ASSERT_TRUE(wizard.parseAddress(listener, token));
  // Reading the stored key needs the home directory.
  ask(wizard.port(listener), post(listener, token, "/models", R"({"client":"codex"})"));
  // The reply to the request is ignored, because what counts is that the process ends by itself
  // with code 1.
  EXPECT_EQ(wizard.awaitExit(), 1);
  std::string errors = wizard.errors();
  // rfind with position 0 can match only at the very start, so this is a prefix test. Together
  // with the newline checks below it demands exactly one line of error text.
  EXPECT_EQ(errors.rfind("Velnor: ", 0), 0u) << errors;
  EXPECT_NE(errors.find("$HOME"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(errors.back(), '\n');
}

}  // namespace
}  // namespace velnor
