/*
 * Tests the file that remembers imported ids, one on each line. open reads the ids, contains
 * answers from them, and remember appends an id unless it is known, so that a later open finds it.
 * An id that does not fit on one line is refused, and so is a path that holds something other than
 * a regular file.
 */
#include "history/history_imported.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;
using support::writeFile;

TEST(ImportedHistoryIds, ReadsWholeLinesAndAppendsOnAFreshLine) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the file's content, or no file
    std::vector<std::string> known;
    std::string after;  // the file once "new" was remembered
  };
  const Case cases[] = {
      {"no file", std::nullopt, {}, "new\n"},
      {"empty", "", {}, "new\n"},
      {"whole lines and an empty one", "a\n\nb\n", {"a", "b"}, "a\n\nb\nnew\n"},
      {"a line cut short", "a\nb-cut", {"a"}, "a\nb-cut\nnew\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.join("profile/history-imported");
    if (c.before) writeFile(path, *c.before, 0600);
    Result<ImportedHistoryIds> ids = ImportedHistoryIds::open(path);
    ASSERT_TRUE(ids.ok()) << ids.error().text();
    for (const std::string& id : c.known) EXPECT_TRUE(ids->contains(id)) << id;
    // Without its newline the last line counts as unfinished, so its id is not known. The next id
    // still needs a line of its own, or the two would run together as "b-cutnew".
    EXPECT_FALSE(ids->contains("b-cut"));
    EXPECT_FALSE(ids->contains(""));
    ASSERT_TRUE(ids->remember("new").ok());
    ASSERT_TRUE(ids->remember("new").ok());  // once only
    for (const std::string& id : c.known) ASSERT_TRUE(ids->remember(id).ok());
    EXPECT_EQ(readFile(path), c.after);
    EXPECT_EQ(support::modeOf(path), 0600);
    Result<ImportedHistoryIds> again = ImportedHistoryIds::open(path);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->contains("new"));
  }
}

TEST(ImportedHistoryIds, RefusesWhatCannotBeOneLine) {
  TempDir dir;
  Result<ImportedHistoryIds> ids = ImportedHistoryIds::open(dir.join("ids"));
  ASSERT_TRUE(ids.ok());
  for (const char* bad : {"", "a\nb", "a\r"}) EXPECT_FALSE(ids->remember(bad).ok()) << bad;
  // A refused id does not even create the file.
  EXPECT_FALSE(readFile(dir.join("ids")));
}

TEST(ImportedHistoryIds, OpensNothingButARegularFile) {
  TempDir dir;
  writeFile(dir.join("target"), "a\n", 0600);
  std::filesystem::create_symlink(dir.join("target"), dir.join("link"));
  std::filesystem::create_directory(dir.join("directory"));
  for (const char* name : {"link", "directory"}) {
    EXPECT_FALSE(ImportedHistoryIds::open(dir.join(name)).ok()) << name;
  }
  // A link put in place after the file was read is not followed either.
  Result<ImportedHistoryIds> ids = ImportedHistoryIds::open(dir.join("late"));
  // A path where nothing exists opens as an empty set. The file is made by the first remember,
  // which leaves time for a link to appear in between.
  ASSERT_TRUE(ids.ok());
  std::filesystem::create_symlink(dir.join("target"), dir.join("late"));
  EXPECT_FALSE(ids->remember("b").ok());
  EXPECT_EQ(readFile(dir.join("target")), "a\n");
}

}  // namespace
}  // namespace velnor
