#include "process/profile_running.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/temp_home.h"

namespace velnor {
namespace {

using velnor::support::TempDir;

std::string thisHost() {
  char name[257] = {};
  EXPECT_EQ(::gethostname(name, sizeof name - 1), 0);
  return name;
}

// The id of a process that has ended and been reaped.
pid_t deadProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return pid;
}

void lockWithTarget(const std::string& userDataDir, const std::string& target) {
  velnor::support::writeFile(userDataDir + "/placeholder", "");
  ASSERT_EQ(::symlink(target.c_str(), (userDataDir + "/SingletonLock").c_str()), 0);
}

TEST(ProcessAlive, ProbesWithoutSignalling) {
  EXPECT_TRUE(processAlive(::getpid()));
  // Process 1 exists on every system; for an ordinary user the probe is refused
  // with "operation not permitted", which still counts as alive.
  EXPECT_TRUE(processAlive(1));
  EXPECT_FALSE(processAlive(deadProcess()));
  EXPECT_FALSE(processAlive(0));
  EXPECT_FALSE(processAlive(-1));
}

TEST(ProcessAlive, AProcessOfAnotherUserIsAlive) {
  // Run as root, the probe of process 1 succeeds outright; a child that gives up
  // root probes this process instead and must be refused with "operation not
  // permitted", which still counts as alive.
  if (::geteuid() != 0) GTEST_SKIP() << "process 1 above already belongs to another user";
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const bool refused = ::kill(parent, 0) != 0 && errno == EPERM;
    ::_exit(refused && processAlive(parent) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ChromiumProfileRunning, ReadsTheSingletonLockLink) {
  const std::string host = thisHost();
  const std::string dead = std::to_string(deadProcess());
  const std::string live = std::to_string(::getpid());
  struct Case {
    std::string target;
    bool running;
  };
  const Case cases[] = {
      {host + "-" + dead, false},
      {host + "-" + live, true},
      {"another-host-than-this-" + dead, true},
      {dead, true},        // no "-": cannot tell whose lock it is
      {host + "-", true},  // no process id
      {host + "-abc", true},
      {host + "-12x", true},
      {host + "-0", true},
      {host + "--" + dead, true},  // the last "-" splits: host part gains a "-", so another host
      {host + "-99999999999999999999", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    lockWithTarget(dir.path(), c.target);
    EXPECT_EQ(chromiumProfileRunning(dir.path()), c.running) << c.target;
  }
}

TEST(ChromiumProfileRunning, NoLinkMeansNotRunning) {
  TempDir dir;
  EXPECT_FALSE(chromiumProfileRunning(dir.path()));
  EXPECT_FALSE(chromiumProfileRunning(dir.join("missing")));
  // A regular file in place of the link proves nothing about a running application.
  velnor::support::writeFile(dir.join("SingletonLock"), thisHost() + "-" + std::to_string(::getpid()));
  EXPECT_FALSE(chromiumProfileRunning(dir.path()));
}

}  // namespace
}  // namespace velnor
