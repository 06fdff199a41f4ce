/*
 * Checks directory listing against a real temporary directory: the order of the names, the kind
 * reported for each entry, and the errors for a path that is missing or is not a directory.
 */
#include "base/directory_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace velnor {
namespace {

TEST(DirectoryListing, SortedByBytesWithTheEntriesOwnKind) {
  support::TempDir dir;
  support::writeFile(dir.join("b"), "");
  support::writeFile(dir.join("B"), "");
  support::writeFile(dir.join("\xc3\xa9"), "");
  ASSERT_EQ(::mkdir(dir.join("a").c_str(), 0700), 0);
  // The link points at a directory, yet SymbolicLink is expected below: the kind is the entry's
  // own, not its target's.
  ASSERT_EQ(::symlink(dir.join("a").c_str(), dir.join("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.join("pipe").c_str(), 0600), 0);

  auto entries = listDirectory(dir.path());
  ASSERT_TRUE(entries.ok()) << entries.error().text();
  std::vector<std::pair<std::string, EntryKind>> seen;
  for (const auto& e : *entries) seen.emplace_back(e.name, e.kind);
  // Byte order puts B (0x42) before a (0x61), and the two-byte name starting with 0xC3 after the
  // ASCII ones.
  const std::vector<std::pair<std::string, EntryKind>> expected = {
      {"B", EntryKind::Regular},         {"a", EntryKind::Directory}, {"b", EntryKind::Regular},
      {"link", EntryKind::SymbolicLink}, {"pipe", EntryKind::Other},  {"\xc3\xa9", EntryKind::Regular},
  };
  EXPECT_EQ(seen, expected);
}

TEST(DirectoryListing, MissingOrNotADirectory) {
  support::TempDir dir;
  auto missing = listDirectory(dir.join("none"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(errNotExist));

  support::writeFile(dir.join("file"), "x");
  EXPECT_FALSE(listDirectory(dir.join("file")).ok());
}

}  // namespace
}  // namespace velnor
