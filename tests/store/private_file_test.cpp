/*
 * Tests writePrivate and writeJSON on real files in a temporary directory. The success tests
 * compare content and permission bits. The failure tests first put an obstacle in the way (a link,
 * a directory, a mode or a size limit), then check that what stood there before is unchanged and,
 * in most of them, that no temporary file remains.
 */
#include "store/private_file.h"

#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::modeOf;
using support::readFile;
using support::TempDir;
using support::writeFile;

TEST(WritePrivate, CreatesParentsOwnerOnly) {
  TempDir tmp;
  const std::string path = tmp.join(".velnor/claude/connection.json");
  ASSERT_TRUE(writePrivate(path, "hello").ok());
  EXPECT_EQ(readFile(path), "hello");
  EXPECT_EQ(modeOf(tmp.join(".velnor")), 0700);
  EXPECT_EQ(modeOf(tmp.join(".velnor/claude")), 0700);
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_TRUE(support::temporaryFiles(tmp.join(".velnor/claude")).empty());
}

TEST(WritePrivate, ReplacesWholeFileAndEndsOwnerOnly) {
  TempDir tmp;
  const std::string path = tmp.join("f.txt");
  // The old content is longer and its mode wider than the result, so leftover bytes or a kept 0644
  // would show below.
  writeFile(path, "a much longer earlier content", 0644);
  ASSERT_TRUE(writePrivate(path, "new").ok());
  EXPECT_EQ(readFile(path), "new");
  EXPECT_EQ(modeOf(path), 0600);
  // An existing directory keeps its mode.
  EXPECT_EQ(modeOf(tmp.path()), 0700);
  ::chmod(tmp.path().c_str(), 0755);
  ASSERT_TRUE(writePrivate(path, "again").ok());
  EXPECT_EQ(modeOf(tmp.path()), 0755);
}

TEST(WritePrivate, RefusesSymbolicLinks) {
  TempDir tmp;
  const std::string victim = tmp.join("victim.txt");
  writeFile(victim, "keep me");
  struct Case {
    const char* name;
    std::string target;
  };
  // The dangling link matters because a check that follows links would find nothing there and
  // could take the path for a new file.
  const Case cases[] = {
      {"link to a file", victim}, {"dangling link", tmp.join("missing")}, {"link to a directory", tmp.path()}};
  for (const Case& c : cases) {
    const std::string link = tmp.join("link");
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
    Status s = writePrivate(link, "overwritten");
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error().text(), "файл настроек является ссылкой") << c.name;
    char buf[4096];
    // readlink does not terminate the buffer, so the string is built from the returned length. The
    // match proves that the link itself was not replaced by a file.
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), c.target) << c.name;
  }
  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_FALSE(readFile(tmp.join("missing")).has_value());
  EXPECT_TRUE(support::temporaryFiles(tmp.path()).empty());
}

TEST(WritePrivate, DirectoryTargetFailsWithoutLeftovers) {
  TempDir tmp;
  const std::string path = tmp.join("state/connection.json");
  ASSERT_EQ(::mkdir(tmp.join("state").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  writeFile(path + "/inside", "x");
  Status s = writePrivate(path, "data");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(support::temporaryFiles(tmp.join("state")).empty());
  EXPECT_EQ(readFile(path + "/inside"), "x");
}

TEST(WritePrivate, ParentThatIsAFileFails) {
  TempDir tmp;
  writeFile(tmp.join("blocker"), "file, not a directory");
  EXPECT_FALSE(writePrivate(tmp.join("blocker/connection.json"), "data").ok());
  EXPECT_EQ(readFile(tmp.join("blocker")), "file, not a directory");
}

TEST(WritePrivate, UnwritableDirectoryFailsAndKeepsOldContent) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempDir tmp;
  const std::string dir = tmp.join("ro");
  writeFile(dir + "/f", "old");
  // Mode 0500 still lets the old file be read but allows no new entry in the directory, so a
  // temporary cannot be created beside it.
  ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
  EXPECT_FALSE(writePrivate(dir + "/f", "new").ok());
  EXPECT_EQ(readFile(dir + "/f"), "old");
  EXPECT_TRUE(support::temporaryFiles(dir).empty());
}

TEST(WritePrivate, FailedWriteLeavesNoTemporary) {
  // A write that fails half-way (file size limit) must not leave the temporary
  // behind, nor touch the earlier file.
  TempDir tmp;
  const std::string path = tmp.join("f");
  writeFile(path, "old");
  // The size limit applies to a whole process, so it is set in a child and the test runner keeps
  // its own.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // Exceeding the limit raises SIGXFSZ, which would kill the child; with it ignored, the write
  // returns an error instead. The 20 bytes of content do not fit into 4. Exit status 7 means that
  // writePrivate reported the failure, and _exit skips the exit handlers inherited from the
  // parent.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Status s = writePrivate(path, "more than four bytes");
    ::_exit(s.ok() ? 0 : 7);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(readFile(path), "old");
  EXPECT_TRUE(support::temporaryFiles(tmp.path()).empty());
}

TEST(WriteJSON, IndentedWithoutFinalNewline) {
  TempDir tmp;
  const std::string path = tmp.join("x.json");
  // Member b is put before a to show that the output keeps insertion order and is not sorted.
  json::Value v = json::Value::object({{"b", json::Value::string("<&>")}, {"a", json::Value::string("")}});
  ASSERT_TRUE(writeJSON(path, v).ok());
  EXPECT_EQ(readFile(path), "{\n  \"b\": \"\\u003c\\u0026\\u003e\",\n  \"a\": \"\"\n}");
}

}  // namespace
}  // namespace velnor
