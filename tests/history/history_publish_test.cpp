/*
 * Follows a new history file from creation to publication: create makes it in a directory, write
 * fills it, and publish gives it its final name only where nothing stands. A taken target is an ok
 * result holding false, while a link that cannot be made is an error. Until it is published the
 * file has no name or, where the file system refuses that, a temporary one that goes away with the
 * object.
 */
#include "history/history_publish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/file_faults.h"
#include "support/temp_home.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::listDir;
using support::modeOf;
using support::readFile;
using support::TempDir;
using support::writeFile;

TEST(HistoryNewFile, PublishesOnlyWhereNothingStands) {
  struct Case {
    const char* name;
    // Prepares the target before the file is published. An ASSERT inside one of these lambdas ends
    // the lambda only, not the test.
    void (*lay)(const std::string& target);
    bool linked;
  };
  const Case cases[] = {
      {"nothing there", [](const std::string&) {}, true},
      {"a file", [](const std::string& t) { writeFile(t, "mine", 0644); }, false},
      {"a directory", [](const std::string& t) { ASSERT_EQ(::mkdir(t.c_str(), 0700), 0); }, false},
      {"a dangling link", [](const std::string& t) { ASSERT_EQ(::symlink("nowhere", t.c_str()), 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.join("out/target");
    ASSERT_EQ(::mkdir(dir.join("out").c_str(), 0700), 0);
    c.lay(target);
    // Taken after lay, so an equal snapshot later means both that what stood there is intact and
    // that no temporary name is left.
    const auto before = support::snapshotTree(dir.path());

    {
      // When the new file's owner goes, a temporary name goes with it.
      auto file = HistoryNewFile::create(dir.join("out"));
      ASSERT_TRUE(file.ok()) << file.error().text();
      ASSERT_TRUE(file->write("new content").ok());
      auto linked = file->publish(target);
      ASSERT_TRUE(linked.ok()) << linked.error().text();
      EXPECT_EQ(*linked, c.linked);
    }

    if (c.linked) {
      EXPECT_EQ(readFile(target), "new content");
      EXPECT_EQ(modeOf(target), 0600);
      struct stat st;
      ASSERT_EQ(::lstat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 1u) << "the target is the file's only name";
      EXPECT_EQ(listDir(dir.join("out")), std::vector<std::string>{"target"});
    } else {
      EXPECT_EQ(support::snapshotTree(dir.path()), before);
    }
  }
}

TEST(HistoryNewFile, MakesItsMissingDirectories) {
  TempDir dir;
  auto file = HistoryNewFile::create(dir.join("a/b/c"));
  ASSERT_TRUE(file.ok()) << file.error().text();
  EXPECT_EQ(modeOf(dir.join("a")), 0700);
  EXPECT_EQ(modeOf(dir.join("a/b/c")), 0700);
  ASSERT_TRUE(file->write("x").ok());
  auto linked = file->publish(dir.join("a/b/c/x"));
  ASSERT_TRUE(linked.ok() && *linked);

  // A file standing where a directory should be is the mkdir error.
  writeFile(dir.join("plain"), "p");
  auto refused = HistoryNewFile::create(dir.join("plain/sub"));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text().find("mkdir " + dir.join("plain")), std::string::npos) << refused.error().text();
}

#if defined(O_TMPFILE)
TEST(HistoryNewFile, HasNoNameUntilPublished) {
  // What a killed import leaves: nothing, not even a temporary name.
  TempDir dir;
  // This needs a temporary directory on a file system that supports O_TMPFILE. Elsewhere the file
  // would get a temporary name and the listing below would not be empty.
  auto file = HistoryNewFile::create(dir.path());
  ASSERT_TRUE(file.ok()) << file.error().text();
  ASSERT_TRUE(file->write("half").ok());
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{});
}
#endif

TEST(HistoryNewFile, UsesATemporaryNameWhereUnnamedFilesAreRefused) {
  // A file system without unnamed files (or a platform without them): the
  // file is made under ".velnor-history-<token>" and that name is gone after.
  TempDir dir;
  std::vector<std::string> created;
  // The hook returns the errno to fail a step with, or 0 to let it go on. Only the creation at the
  // bare prefix is refused; the next attempt carries a token after the prefix and passes, which is
  // the fallback under test.
  setFileFaultHook([&](FileStep step, const std::string& path) {
    if (step != FileStep::Create) return 0;
    created.push_back(path);
    return path == dir.join(".velnor-history-") ? EOPNOTSUPP : 0;
  });
  {
    auto file = HistoryNewFile::create(dir.path());
    // Cleared before any assertion can return, since the hook refers to locals of this test and
    // would outlive them.
    setFileFaultHook({});
    ASSERT_TRUE(file.ok()) << file.error().text();
    ASSERT_FALSE(created.empty());
    const std::string named = created.back();
    ASSERT_EQ(named.rfind(dir.join(".velnor-history-"), 0), 0u) << named;
    // The token after the prefix is 64 characters long.
    EXPECT_EQ(named.size(), dir.join(".velnor-history-").size() + 64);
    EXPECT_EQ(file->name(), named);
    // The extra 1 drops the slash after the directory, which leaves the bare name that a listing
    // shows.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{named.substr(dir.path().size() + 1)});

    ASSERT_TRUE(file->write("whole").ok());
    auto linked = file->publish(dir.join("target"));
    ASSERT_TRUE(linked.ok() && *linked);
  }
  // Looked at after the scope has ended, because the temporary name only has to be gone once the
  // file object is.
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"target"});
  EXPECT_EQ(readFile(dir.join("target")), "whole");
}

TEST(HistoryNewFile, LinkErrorNamesTheFileAndTheTarget) {
  TempDir dir;
  auto file = HistoryNewFile::create(dir.path());
  ASSERT_TRUE(file.ok());
  // A target in a directory that does not exist cannot be linked.
  auto linked = file->publish(dir.join("missing/target"));
  ASSERT_FALSE(linked.ok());
  // Finding the text at position 0 fixes how the message begins; what follows the colon is left
  // open.
  EXPECT_EQ(linked.error().text().rfind("link " + file->name() + " " + dir.join("missing/target") + ": ", 0), 0u)
      << linked.error().text();
}

}  // namespace
}  // namespace velnor
