// The file toolkit on Windows: a regular file taken only as itself, read and
// appended to; a lock that one holder has at a time; and what Windows does not
// do (clones, a limit on open files) said so.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/byte_copy.h"
#include "base/file_clone.h"
#include "base/lock_file.h"
#include "base/open_file_limit.h"
#include "base/regular_file.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;
using support::writeFile;

TEST(RegularFileWindows, ReadsAndAppendsAFileAndRefusesAFolder) {
  TempDir dir;
  // The extension plays no part here: the test needs only a small file whose last line is
  // complete.
  const std::string path = dir.join("session_index.jsonl");
  writeFile(path, "one\n");
  {
    Result<RegularFile> file = RegularFile::open(path, RegularFileAccess::append);
    ASSERT_TRUE(file.ok()) << file.error().text();
    // Four bytes are the three letters and the line feed, so the text was stored without a
    // carriage return.
    EXPECT_EQ(file->size(), 4);
    Result<std::optional<char>> last = file->lastByte();
    ASSERT_TRUE(last.ok()) << last.error().text();
    EXPECT_EQ(*last, std::optional<char>('\n'));
    // The size and the last byte were read through this same open file, and the new line must
    // still land after the old one, giving eight bytes in all.
    ASSERT_TRUE(file->append("two\n").ok());
    ASSERT_TRUE(file->close().ok());
  }
  EXPECT_EQ(readFile(path), "one\ntwo\n");
  Result<std::string> whole = readRegularFile(path, 100);
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(*whole, "one\ntwo\n");
  // Eight bytes against a limit of 3: the read fails as a whole instead of returning the first
  // three bytes.
  Result<std::string> tooLarge = readRegularFile(path, 3);
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_TRUE(tooLarge.error().is(errFileTooLarge));

  // A folder and a missing path fail with different errors, so a caller can tell them apart.
  Result<RegularFile> folder = RegularFile::open(dir.path(), RegularFileAccess::read);
  ASSERT_FALSE(folder.ok());
  EXPECT_TRUE(folder.error().is(errNotRegularFile)) << folder.error().text();
  Result<RegularFile> missing = RegularFile::open(dir.join("missing"), RegularFileAccess::read);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(errNotExist)) << missing.error().text();
}

TEST(LockFileWindows, OneHolderAtATime) {
  TempDir dir;
  // The test never creates the "profile" folder, so opening the lock file has to make it.
  const std::string path = dir.join("profile/history-import.lock");
  Result<LockFile> first = LockFile::open(path);
  ASSERT_TRUE(first.ok()) << first.error().text();
  ASSERT_EQ(first->tryLock().value(), true);
  {
    // Opening succeeds while the lock is held; only tryLock tells that it is taken, with the value
    // false and not an error.
    Result<LockFile> second = LockFile::open(path);
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_EQ(second->tryLock().value(), false);
  }
  first = LockFile::open(dir.join("elsewhere.lock"));  // the first lock goes with its file
  Result<LockFile> third = LockFile::open(path);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->tryLock().value(), true);
}

TEST(FileToolkitWindows, NoClonesAndNoLimitOnOpenFiles) {
  TempDir dir;
  writeFile(dir.join("source"), "bytes");
  Result<RegularFile> source = RegularFile::open(dir.join("source"), RegularFileAccess::read);
  ASSERT_TRUE(source.ok());
  // No value means no clone was made, and the target name must then stay free.
  EXPECT_FALSE(cloneFileIfAbsent(source->descriptor(), dir.join("copy"), ".velnor-").has_value());
  EXPECT_FALSE(readFile(dir.join("copy")).has_value());
  EXPECT_EQ(openFileLimit(), std::nullopt);
}

}  // namespace
}  // namespace velnor
