/*
 * Puts real files, links, pipes and directories into temporary directories and checks how opening,
 * reading and appending treat them. Each kind of path is tried through an opened handle and
 * through the one-call reader, and both must give the same answer. The other tests pin the size
 * limit with its error text, and an append that goes on after a close and a second open.
 */
#include "base/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;
using support::writeFile;

// Only a regular file is opened or read, whatever else stands at the path,
// and nothing waits on a pipe.
TEST(RegularFile, OpensAndReadsOnlyARegularFile) {
  struct Case {
    const char* name;
    // Runs before the open. A failed ASSERT inside it leaves only the lambda, so the case still
    // goes on to the checks.
    std::function<void(const std::string& path)> make;
    const Sentinel* refusal;  // none: opened and read
  } cases[] = {
      {"a regular file", [](const std::string& path) { writeFile(path, "abc"); }, nullptr},
      {"a link to a regular file",
       [](const std::string& path) {
         // The target is an ordinary file, so the refusal can only be about the link itself.
         writeFile(path + ".target", "abc");
         ASSERT_EQ(::symlink((path + ".target").c_str(), path.c_str()), 0);
       },
       &errNotRegularFile},
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, &errNotRegularFile},
      {"a directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, &errNotRegularFile},
      {"nothing", [](const std::string&) {}, &errNotExist},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.join("f");
    c.make(path);
    Result<RegularFile> opened = RegularFile::open(path, RegularFileAccess::read);
    Result<std::string> read = readRegularFile(path, 10);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(opened.ok()) << opened.error().text();
      EXPECT_EQ(opened->size(), 3);
      EXPECT_EQ(opened->readRest(10).value(), "abc");
      ASSERT_TRUE(read.ok()) << read.error().text();
      EXPECT_EQ(*read, "abc");
      continue;
    }
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().is(*c.refusal)) << opened.error().text();
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().is(*c.refusal)) << read.error().text();
  }
}

TEST(ReadRegularFile, RefusesAFileOverTheLimit) {
  TempDir dir;
  writeFile(dir.join("f"), "0123456789");
  // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
  EXPECT_EQ(readRegularFile(dir.join("f"), 10).value(), "0123456789");
  Result<std::string> over = readRegularFile(dir.join("f"), 9);
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(over.error().is(errFileTooLarge));
  EXPECT_EQ(over.error().text(), "read " + dir.join("f") + ": larger than 9 bytes");
}

// An append creates the file private to the user, and the last byte tells
// whether the file ends inside a line.
TEST(RegularFile, AppendsAtTheEnd) {
  TempDir dir;
  const std::string path = dir.join("log");
  {
    Result<RegularFile> file = RegularFile::open(path, RegularFileAccess::append);
    ASSERT_TRUE(file.ok()) << file.error().text();
    // A new file is empty, so there is no last byte to give.
    EXPECT_EQ(file->lastByte().value(), std::nullopt);
    ASSERT_TRUE(file->append("one\ntw").ok());
    EXPECT_EQ(file->lastByte().value(), std::optional<char>('w'));
    ASSERT_TRUE(file->close().ok());
  }
  Result<RegularFile> again = RegularFile::open(path, RegularFileAccess::append);
  ASSERT_TRUE(again.ok());
  // The first append stopped inside a word, so "one\ntw" and "o\n" must join to "one\ntwo\n"; an
  // open that emptied the file would leave just "o\n".
  ASSERT_TRUE(again->append("o\n").ok());
  EXPECT_EQ(readFile(path), "one\ntwo\n");
  EXPECT_EQ(support::modeOf(path), 0600);
}

}  // namespace
}  // namespace velnor
