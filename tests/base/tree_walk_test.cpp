/*
 * Builds small trees on disk and compares the walker's visits with an exact list. A visitor is
 * called for each entry and gets its kind and its path relative to the root; the status it returns
 * decides whether the walk goes on. Both tests collect the visits in a vector, so a wrong order
 * fails as surely as a missing entry.
 */
#include "base/tree_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace velnor {
namespace {

using support::TempDir;
using support::writeFile;

// Every entry once, depth first in name order, a directory before what it
// holds; nothing below a link, and no link followed at the root.
TEST(WalkTree, VisitsEveryEntryInOrderWithoutFollowingLinks) {
  TempDir dir;
  writeFile(dir.join("root/b.txt"), "b");
  writeFile(dir.join("root/a/z.txt"), "z");
  writeFile(dir.join("root/a/deep/y.txt"), "y");
  writeFile(dir.join("elsewhere/x.txt"), "x");
  // The link leads to a directory that holds x.txt, so following it would add an entry below
  // "link" to the list.
  ASSERT_EQ(::symlink(dir.join("elsewhere").c_str(), dir.join("root/link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.join("root/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.join("root").c_str(), dir.join("rootlink").c_str()), 0);

  std::vector<std::string> seen;
  auto record = [&](const TreeEntry& entry) -> Status {
    const char* kind = entry.kind == EntryKind::Directory      ? "dir"
                       : entry.kind == EntryKind::Regular      ? "file"
                       : entry.kind == EntryKind::SymbolicLink ? "link"
                                                               : "other";
    seen.push_back(std::string(kind) + " " + entry.relative);
    return {};
  };
  ASSERT_TRUE(walkTree(dir.join("root"), record).ok());
  // The root's own relative path is empty, hence "dir " with nothing after the space. "a/deep" is
  // walked to its end before "a/z.txt", since "deep" sorts before "z.txt".
  EXPECT_EQ(seen, (std::vector<std::string>{"dir ", "dir a", "dir a/deep", "file a/deep/y.txt", "file a/z.txt",
                                            "file b.txt", "link link", "other pipe"}));

  seen.clear();
  // A root that is a link, is missing or is a plain file is no error: the walk succeeds and visits
  // nothing.
  EXPECT_TRUE(walkTree(dir.join("rootlink"), record).ok());
  EXPECT_TRUE(walkTree(dir.join("missing"), record).ok());
  EXPECT_TRUE(walkTree(dir.join("root/b.txt"), record).ok());
  EXPECT_EQ(seen, std::vector<std::string>{});
}

// An error of the visitor stops the walk there.
TEST(WalkTree, StopsAtTheVisitorsError) {
  TempDir dir;
  writeFile(dir.join("root/a.txt"), "a");
  writeFile(dir.join("root/b.txt"), "b");
  std::vector<std::string> seen;
  Status walked = walkTree(dir.join("root"), [&](const TreeEntry& entry) -> Status {
    seen.push_back(entry.relative);
    if (entry.relative == "a.txt") return Error("stop");
    return {};
  });
  ASSERT_FALSE(walked.ok());
  EXPECT_EQ(walked.error().text(), "stop");
  // The root comes first with its empty path, then a.txt fails; b.txt is not reached.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "a.txt"}));
}

}  // namespace
}  // namespace velnor
