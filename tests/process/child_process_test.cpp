/*
 * Runs real children, mostly /bin/sh scripts, and checks what the process functions report: how a
 * child ended, which arguments, environment and streams it received, and what happens when it
 * cannot start. Where a test needs to see the child's side, the script writes it to a file in a
 * temporary directory, which is read once the child has ended. The handle tests call startProcess
 * directly and follow the child's pid to see who reaps it. Signal handling is state of the whole
 * process, so the foreground test compares snapshots around each run and restores the original at
 * the end.
 */
#include "process/child_process.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "process/signal_name.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using velnor::support::TempDir;

TEST(RunAndWait, ReportsHowTheChildEnded) {
  struct Case {
    std::string script;
    std::string error;  // empty: success
    int signal;         // what signalThatEndedChild finds, 0 for none
  };
  // `$$` is the shell's own pid, so each kill ends the very process being waited for, not a
  // grandchild. 255 is the largest exit status that fits the eight bits a wait reports.
  const Case cases[] = {
      {"exit 0", "", 0},
      {"exit 3", "exit status 3", 0},
      {"exit 255", "exit status 255", 0},
      {"kill -TERM $$", "signal: terminated", SIGTERM},
      {"kill -KILL $$", "signal: killed", SIGKILL},
      {"kill -INT $$", "signal: interrupt", SIGINT},
      {"kill -SEGV $$", "signal: segmentation fault", SIGSEGV},
  };
  for (const Case& c : cases) {
    const Status status = runAndWait("/bin/sh", {"-c", c.script}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(status.ok() ? "" : status.error().text(), c.error) << c.script;
    // A success carries no error to wrap or search.
    if (status.ok()) continue;
    // Found through wrapping, as a caller may add its own context.
    const Error wrapped = Error::wrap("outer", status.error());
    // An ordinary exit yields no signal, which value_or turns into the table's 0: "exit 3"
    // compares 0 with 0, "kill -TERM $$" compares SIGTERM with SIGTERM.
    EXPECT_EQ(signalThatEndedChild(wrapped).value_or(0), c.signal) << c.script;
  }
  EXPECT_FALSE(signalThatEndedChild(Error("signal: terminated")).has_value())
      << "a text that merely reads like a child's end";
}

TEST(RunAndWait, ArgumentZeroIsThePathAndTheEnvironmentIsExactlyTheList) {
  if (::access("/proc/self/environ", R_OK) != 0) GTEST_SKIP() << "needs /proc";
  TempDir dir;
  const std::string cmdline = dir.join("cmdline"), environment = dir.join("environ");
  // After `sh -c script`, the next words become $0 and $1, so the two file names reach the script
  // as arguments. The environment has no PATH, hence the full path to cat. /proc shows the block
  // handed over at exec, so the order, the empty value and both A entries must appear exactly as
  // listed.
  const Status status = runAndWait(
      "/bin/sh", {"-c", "/bin/cat /proc/$$/cmdline > \"$0\"; /bin/cat /proc/$$/environ > \"$1\"", cmdline, environment},
      {"Z=last first", "ANTHROPIC_API_KEY=", "A=1", "A=2"});
  ASSERT_TRUE(status.ok()) << status.error().text();
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes; as a plain C string the expected text would stop
  // after "Z=last first".
  EXPECT_EQ(velnor::support::readFile(environment), "Z=last first\0ANTHROPIC_API_KEY=\0A=1\0A=2\0"s);
  EXPECT_EQ(velnor::support::readFile(cmdline),
            "/bin/sh\0-c\0/bin/cat /proc/$$/cmdline > \"$0\"; /bin/cat /proc/$$/environ > \"$1\"\0"s + cmdline + "\0"s +
                environment + "\0"s);
}

TEST(RunAndWait, StreamsOnTheNullDeviceOrInherited) {
  if (::access("/proc/self/fd", R_OK) != 0) GTEST_SKIP() << "needs /proc";
  TempDir dir;
  const std::string links = dir.join("links");
  // The shell applies a command's redirections to itself while it runs, so the
  // links are read first and written afterwards.
  const std::string script =
      "exec 3> \"$0\"; for fd in 0 1 2; do link=$(readlink /proc/$$/fd/$fd); echo \"$link\" >&3; done";
  // The script opens its output on descriptor 3, which leaves 0, 1 and 2 as the child received
  // them.
  ASSERT_TRUE(runAndWait("/bin/sh", {"-c", script, links}, {"PATH=/usr/bin:/bin"}, ChildStreams::nullDevice).ok());
  EXPECT_EQ(velnor::support::readFile(links), "/dev/null\n/dev/null\n/dev/null\n");

  // Opening with ">" truncates the file, so these three lines replace those of the first run.
  ASSERT_TRUE(runAndWait("/bin/sh", {"-c", script, links}, {"PATH=/usr/bin:/bin"}).ok());
  std::string inherited;
  // The expected text comes from this process's own descriptors, whatever the test runner attached
  // to them.
  for (int fd = 0; fd < 3; ++fd) {
    char target[4096] = {};
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    inherited += (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "") + "\n";
  }
  EXPECT_EQ(velnor::support::readFile(links), inherited);
}

TEST(RunAndWait, AProgramThatCannotStartIsAnErrorNamingIt) {
  TempDir dir;
  struct Case {
    std::string description;
    std::string path;
    std::string content;  // written with mode 0755 unless empty
  };
  const Case cases[] = {
      {"missing program", dir.join("missing"), ""},
      {"bad interpreter", dir.join("bad-interpreter"), "#!/nonexistent/interpreter\n"},
      // Without "#!" a shell would run it; the launcher never involves one.
      {"script without an interpreter line", dir.join("no-shebang"), "exit 0\n"},
  };
  for (const Case& c : cases) {
    // The "missing" case has no content and so creates no file; the fresh directory guarantees
    // that the path does not exist.
    if (!c.content.empty()) velnor::support::writeFile(c.path, c.content, 0755);
    const Status status = runAndWait(c.path, {}, {});
    ASSERT_FALSE(status.ok()) << c.description;
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // system's reason after the colon is left open, and the prefix tells a failed start from a
    // child that ran and ended with "exit status N".
    EXPECT_EQ(status.error().text().rfind("не удалось запустить " + c.path + ": ", 0), 0u)
        << c.description << ": " << status.error().text();
  }
}

// Callers can recognise a missing program by the error's identity, without reading its text.
TEST(RunAndWait, AMissingProgramKeepsTheNotFoundIdentity) {
  const Status status = runAndWait("/nonexistent/velnor-test-program", {}, {});
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().is(errNotExist)) << status.error().text();
}

TEST(ChildProcess, AHandleNeverWaitedForReapsItsChild) {
  pid_t pid = -1;
  {
    // The inner scope destroys the handle without a wait; only the copied pid outlives it.
    Result<ChildProcess> child = startProcess("/bin/sh", {"-c", "exit 7"}, {});
    ASSERT_TRUE(child.ok()) << child.error().text();
    pid = child->pid();
    ASSERT_GT(pid, 0);
  }
  // Reaped by the handle: there is no child of that number left to wait for.
  int waitStatus = 0;
  // WNOHANG keeps the test from hanging if the child were still there: waitpid would then return 0
  // for a running child or the pid for an ended one, and either fails the check.
  EXPECT_EQ(::waitpid(pid, &waitStatus, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, MovingAHandleMovesTheDutyToWait) {
  Result<ChildProcess> child = startProcess("/bin/sh", {"-c", "exit 3"}, {});
  ASSERT_TRUE(child.ok()) << child.error().text();
  ChildProcess moved = std::move(*child);
  // The emptied handle gives up the pid, so its destructor has no child to wait for and the exit
  // status is left to `moved`.
  EXPECT_EQ(child->pid(), -1);
  const Status ended = moved.wait();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().text(), "exit status 3");
  EXPECT_FALSE(moved.wait().ok());  // waited once already
}

// The program's signal handling as a whole, for the signals a foreground wait changes.
struct SignalHandling {
  // Entry i belongs to kSignals[i]; the array size and both loops must change together with that
  // list.
  struct sigaction actions[5];
  sigset_t mask;

  static constexpr int kSignals[5] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1};

  // A null new action or mask makes both calls read without changing anything.
  static SignalHandling current() {
    SignalHandling now{};
    for (int i = 0; i < 5; ++i) ::sigaction(kSignals[i], nullptr, &now.actions[i]);
    ::pthread_sigmask(SIG_SETMASK, nullptr, &now.mask);
    return now;
  }
  // The actions go back before the mask, so a pending signal that the mask releases meets its
  // restored action.
  void install() const {
    for (int i = 0; i < 5; ++i) ::sigaction(kSignals[i], &actions[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
};

// Does nothing; its address is what marks a signal as caught when snapshots are compared.
extern "C" void noteSignal(int) {}

// Puts the test program's signal handling back however the test ends.
class RestoreSignalHandling {
 public:
  // The snapshot is taken here, so the object must be created before the test changes any signal.
  RestoreSignalHandling() : saved_(SignalHandling::current()) {}
  ~RestoreSignalHandling() { saved_.install(); }

 private:
  SignalHandling saved_;
};

// The wait's changes are the program's only while a child runs: afterwards,
// ignored, caught and default signals and the mask are as they were, also when
// the child could not be started.
TEST(RunInForeground, PutsTheProgramsSignalHandlingBackWhenTheWaitEnds) {
  RestoreSignalHandling restore;
  // The empty braces zero the flags and the inner masks, leaving only the handler to set.
  struct sigaction ignore {
  }, handle{};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = noteSignal;
  ::sigaction(SIGINT, &ignore, nullptr);
  ::sigaction(SIGTERM, &handle, nullptr);
  ::signal(SIGQUIT, SIG_DFL);
  ::signal(SIGHUP, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGUSR1);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  // Taken after the setup, so it holds one ignored, one caught and two default signals plus a
  // blocked SIGUSR1; `restore` holds the state from before that.
  const SignalHandling before = SignalHandling::current();

  // The first program runs and exits with 4, the second never starts, so both ways out of the call
  // are compared with the same snapshot.
  for (const std::string program : {"/bin/sh", "/nonexistent/velnor-test-program"}) {
    SCOPED_TRACE(program);
    const Status status = runInForeground(program, {"-c", "exit 4"}, {});
    EXPECT_FALSE(status.ok());
    const SignalHandling after = SignalHandling::current();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(after.actions[i].sa_handler, before.actions[i].sa_handler) << signalName(SignalHandling::kSignals[i]);
    }
    for (int s : SignalHandling::kSignals) {
      // sigset_t has no portable equality, so membership is compared signal by signal.
      EXPECT_EQ(sigismember(&after.mask, s), sigismember(&before.mask, s)) << signalName(s);
    }
  }
}

TEST(SignalName, ShortNamesForCommonSignalsAndTheNumberOtherwise) {
  EXPECT_EQ(signalName(SIGHUP), "hangup");
  EXPECT_EQ(signalName(SIGABRT), "aborted");
  EXPECT_EQ(signalName(SIGPIPE), "broken pipe");
  EXPECT_EQ(signalName(SIGUSR1), "user defined signal 1");
  EXPECT_EQ(signalName(0), "signal 0");
#ifdef SIGEMT  // macOS: a number that Linux does not name
  EXPECT_EQ(signalName(SIGEMT), "EMT trap");
#endif
#ifdef SIGRTMAX
  // SIGRTMAX may be computed at run time, so the expected number is built from it.
  EXPECT_EQ(signalName(SIGRTMAX), "signal " + std::to_string(SIGRTMAX));
#endif
}

}  // namespace
}  // namespace velnor
