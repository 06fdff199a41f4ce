/*
 * Runs copyHistoryFile and copyHistoryTree on real temporary directories and checks both what they
 * return and what they leave on disk. A file copy has three outcomes: true when a copy was made,
 * false when the source is passed over or the target is taken, and an error. The tree copy gives
 * only a status, so its effect is read from snapshots and listings of the destination. Deadlines
 * take their time from a clock object, which lets a test stop the walk at a chosen point without
 * waiting.
 */
#include "history/history_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "history/test_clock.h"
#include "support/temp_home.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::listDir;
using support::modeOf;
using support::readFile;
using support::TempDir;
using support::writeFile;

HistoryDeadline farDeadline() { return HistoryDeadline::after(std::chrono::hours(1)); }

// A file of `size` bytes without writing them (a sparse file).
void makeSizedFile(const std::string& path, off_t size) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_TRUE(fd.valid());
  ASSERT_EQ(::ftruncate(fd.get(), size), 0);
  // The marker fills the last three bytes, so size must be at least 3: a smaller one makes the
  // offset negative and pwrite fails. The limit test reads it back to see that a copy reached the
  // end.
  ASSERT_EQ(::pwrite(fd.get(), "end", 3, size - 3), 3);
}

TEST(CopyHistoryFile, CopiesIntoNewDirectoriesAndLeavesNoTemporary) {
  TempDir dir;
  writeFile(dir.join("src/a.jsonl"), "line 1\nline 2\n", 0644);
  const std::string target = dir.join("dst/p/q/a.jsonl");

  auto copied = copyHistoryFile(dir.join("src/a.jsonl"), target);
  ASSERT_TRUE(copied.ok()) << copied.error().text();
  EXPECT_TRUE(*copied);
  EXPECT_EQ(readFile(target), "line 1\nline 2\n");
  // The source was written with 0644, so 0600 here shows that the copy does not take over the
  // source's mode.
  EXPECT_EQ(modeOf(target), 0600);
  EXPECT_EQ(modeOf(dir.join("dst/p")), 0700);
  EXPECT_EQ(modeOf(dir.join("dst/p/q")), 0700);
  EXPECT_EQ(listDir(dir.join("dst/p/q")), std::vector<std::string>{"a.jsonl"});
  // A link count of 2 would mean that another name, in whatever directory, still leads to the same
  // inode; the listing above covers one directory only.
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u) << "the target is the copy's only name";
}

TEST(CopyHistoryFile, AnythingAtTheTargetCountsAsPresent) {
  TempDir dir;
  writeFile(dir.join("src"), "new");
  writeFile(dir.join("file"), "old", 0640);
  ASSERT_EQ(::mkdir(dir.join("dir").c_str(), 0755), 0);
  // The link leads nowhere, so an existence check that follows links would call this target free.
  // The name itself has to count as taken.
  ASSERT_EQ(::symlink(dir.join("missing").c_str(), dir.join("dangling").c_str()), 0);
  const auto before = support::snapshotTree(dir.path());

  for (const char* name : {"file", "dir", "dangling"}) {
    auto copied = copyHistoryFile(dir.join("src"), dir.join(name));
    ASSERT_TRUE(copied.ok()) << name << ": " << copied.error().text();
    EXPECT_FALSE(*copied) << name;
  }
  EXPECT_EQ(support::snapshotTree(dir.path()), before);
}

TEST(CopyHistoryFile, PassesOverWhatIsNoRegularFile) {
  TempDir dir;
  writeFile(dir.join("real"), "x");
  ASSERT_EQ(::symlink(dir.join("real").c_str(), dir.join("link").c_str()), 0);
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(dir.join("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.join("dir").c_str(), 0700), 0);
  for (const char* name : {"link", "pipe", "dir", "/dev/null"}) {
    std::string source = name[0] == '/' ? name : dir.join(name);
    auto copied = copyHistoryFile(source, dir.join("out/copy"));
    ASSERT_TRUE(copied.ok()) << name << ": " << copied.error().text();
    EXPECT_FALSE(*copied) << name;
  }
  // modeOf gives -1 for a path that does not exist, so this also shows that the source is judged
  // before the target's directories are made.
  EXPECT_EQ(modeOf(dir.join("out")), -1) << "nothing is created for a passed-over source";
}

TEST(CopyHistoryFile, MissingSourceIsAnError) {
  TempDir dir;
  auto copied = copyHistoryFile(dir.join("none"), dir.join("out/copy"));
  ASSERT_FALSE(copied.ok());
  // A missing source is told apart from one passed over, which would give false without an error.
  EXPECT_TRUE(copied.error().is(errNotExist));
  EXPECT_EQ(modeOf(dir.join("out")), -1);
}

TEST(CopyHistoryFile, SizeLimitIsInclusive) {
  TempDir dir;
  makeSizedFile(dir.join("limit"), kHistoryFileLimit);
  makeSizedFile(dir.join("over"), kHistoryFileLimit + 1);

  // The oversized file goes first because the check below needs out to be absent still; copying
  // the file at the limit creates it.
  auto over = copyHistoryFile(dir.join("over"), dir.join("out/over"));
  ASSERT_TRUE(over.ok()) << over.error().text();
  EXPECT_FALSE(*over);
  EXPECT_EQ(modeOf(dir.join("out")), -1);

  auto limit = copyHistoryFile(dir.join("limit"), dir.join("out/limit"));
  ASSERT_TRUE(limit.ok()) << limit.error().text();
  EXPECT_TRUE(*limit);
  struct stat st;
  ASSERT_EQ(::stat(dir.join("out/limit").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kHistoryFileLimit);
  // The right size alone could come from a file extended without its data, so the end marker is
  // read back too.
  char tail[3];
  FileDescriptor fd(::open(dir.join("out/limit").c_str(), O_RDONLY));
  ASSERT_EQ(::pread(fd.get(), tail, 3, kHistoryFileLimit - 3), 3);
  EXPECT_EQ(std::string(tail, 3), "end");
}

TEST(CopyHistoryFile, UnwritableTargetDirectoryIsAnError) {
  // A target whose directory cannot be written: the temporary file cannot even
  // be made (root may write anyway, so this needs an ordinary user).
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDir dir;
  writeFile(dir.join("src"), "x");
  ASSERT_EQ(::mkdir(dir.join("ro").c_str(), 0500), 0);
  auto copied = copyHistoryFile(dir.join("src"), dir.join("ro/copy"));
  ASSERT_FALSE(copied.ok());
  // The error names the temporary file, and its path shows that it is made in the target's own
  // directory.
  EXPECT_NE(copied.error().text().find(dir.join("ro/.velnor-history-")), std::string::npos) << copied.error().text();
}

// A small official-looking tree: nested files, an empty directory chain, a
// link and a pipe.
void makeTree(const TempDir& dir) {
  // The deadline and unlistable-directory tests rely on a.txt being copied before the walk goes
  // into sub.
  writeFile(dir.join("src/a.txt"), "a");
  writeFile(dir.join("src/sub/b.txt"), "b");
  writeFile(dir.join("src/sub/deeper/c.txt"), "c");
  ASSERT_EQ(::mkdir(dir.join("src/empty").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.join("src/empty/nested").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(dir.join("src/a.txt").c_str(), dir.join("src/sub/link.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.join("src/pipe").c_str(), 0600), 0);
}

TEST(CopyHistoryTree, CopiesRegularFilesOnly) {
  TempDir dir;
  makeTree(dir);
  // This target exists before the copy and must keep its content, while its sibling deeper is
  // still filled in.
  writeFile(dir.join("dst/sub/b.txt"), "mine");
  const auto source = support::snapshotTree(dir.join("src"));

  ASSERT_TRUE(copyHistoryTree(dir.join("src"), dir.join("dst"), farDeadline()).ok());
  // Modes print in decimal: 384 is 0600, 420 is 0644, 448 is 0700 and 493 is 0755. The empty
  // chain, the link and the pipe are absent, since a directory appears only when a file is copied
  // into it.
  const std::map<std::string, std::string> expected = {
      {"a.txt", "file 384 a"},        {"sub", "dir 493"},  // made by writeFile above
      {"sub/b.txt", "file 420 mine"}, {"sub/deeper", "dir 448"}, {"sub/deeper/c.txt", "file 384 c"},
  };
  EXPECT_EQ(support::snapshotTree(dir.join("dst")), expected);
  EXPECT_EQ(support::snapshotTree(dir.join("src")), source);
}

TEST(CopyHistoryTree, NothingToCopy) {
  TempDir dir;
  writeFile(dir.join("file"), "x");
  ASSERT_EQ(::mkdir(dir.join("real").c_str(), 0700), 0);
  // Without a file behind the link, a walk that followed it would also leave dst absent and the
  // check would prove nothing.
  writeFile(dir.join("real/inside"), "x");
  ASSERT_EQ(::symlink(dir.join("real").c_str(), dir.join("link").c_str()), 0);
  for (const char* root : {"none", "file", "link"}) {
    EXPECT_TRUE(copyHistoryTree(dir.join(root), dir.join("dst"), farDeadline()).ok()) << root;
  }
  EXPECT_EQ(modeOf(dir.join("dst")), -1);
}

TEST(CopyHistoryTree, StopsWhenTheDeadlinePasses) {
  TempDir dir;
  makeTree(dir);
  support::ManualClock clock;
  // One nanosecond before the clock's present time, so the deadline has passed before the walk
  // starts and not even dst is made.
  HistoryDeadline passed(clock.now() - std::chrono::nanoseconds(1), clock);
  Status s = copyHistoryTree(dir.join("src"), dir.join("dst"), passed);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().is(errHistoryDeadline));
  EXPECT_EQ(modeOf(dir.join("dst")), -1);

  // Passing once the first file is in place: the walk stops before the next.
  support::ConditionClock afterFirst([&] { return modeOf(dir.join("dst/a.txt")) != -1; });
  s = copyHistoryTree(dir.join("src"), dir.join("dst"), afterFirst.deadline());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().is(errHistoryDeadline));
  EXPECT_EQ(listDir(dir.join("dst")), std::vector<std::string>{"a.txt"});

  // The next run finds a.txt present and copies the rest.
  ASSERT_TRUE(copyHistoryTree(dir.join("src"), dir.join("dst"), farDeadline()).ok());
  EXPECT_EQ(readFile(dir.join("dst/sub/deeper/c.txt")), "c");
}

TEST(CopyHistoryTree, UnlistableDirectoryStopsTheWalk) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists unreadable directories";
  TempDir dir;
  makeTree(dir);
  ASSERT_EQ(::chmod(dir.join("src/sub").c_str(), 0), 0);
  // The status is kept and the mode restored before any assertion, because a failing ASSERT leaves
  // the test at once and would leave sub unreadable for the cleanup.
  Status s = copyHistoryTree(dir.join("src"), dir.join("dst"), farDeadline());
  ::chmod(dir.join("src/sub").c_str(), 0700);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().text().find("src/sub"), std::string::npos) << s.error().text();
  EXPECT_EQ(readFile(dir.join("dst/a.txt")), "a") << "what was copied before stays";
}

}  // namespace
}  // namespace velnor
