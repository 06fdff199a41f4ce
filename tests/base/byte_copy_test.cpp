#include "base/byte_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/file_descriptor.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;
using support::writeFile;

TEST(CopyDescriptorBytes, StopsAtTheLimitThroughOffloadAndBuffer) {
  TempDir dir;
  writeFile(dir.join("src"), "0123456789");
  for (std::int64_t limit : {0, 4, 10, 11}) {
    const std::string out = dir.join("out" + std::to_string(limit));
    FileDescriptor in(::open(dir.join("src").c_str(), O_RDONLY));
    FileDescriptor dst(::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_TRUE(copyDescriptorBytes(in.get(), dst.get(), limit, "src", out).ok());
    EXPECT_EQ(readFile(out), std::string("0123456789").substr(0, limit)) << limit;

    // A pipe cannot be offloaded: the buffered copy takes over.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FileDescriptor readEnd(fds[0]);
    {
      FileDescriptor writeEnd(fds[1]);
      ASSERT_EQ(::write(writeEnd.get(), "abcdefghij", 10), 10);
    }
    const std::string piped = out + "-pipe";
    FileDescriptor pipedOut(::open(piped.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_TRUE(copyDescriptorBytes(readEnd.get(), pipedOut.get(), limit, "pipe", piped).ok());
    EXPECT_EQ(readFile(piped), std::string("abcdefghij").substr(0, limit)) << limit;
  }
}

// The size a file was seen with only spares the last call at its end: a file
// that has grown or shrunk since is still copied whole.
TEST(CopyDescriptorBytes, ASeenSizeThatIsNoLongerTrueStillCopiesTheWholeFile) {
  TempDir dir;
  writeFile(dir.join("src"), "0123456789");
  for (std::int64_t seen : {-1, 0, 4, 9, 10, 11, 64}) {
    const std::string out = dir.join("out" + std::to_string(seen));
    FileDescriptor in(::open(dir.join("src").c_str(), O_RDONLY));
    FileDescriptor dst(::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_TRUE(copyDescriptorBytes(in.get(), dst.get(), 100, "src", out, seen).ok()) << seen;
    EXPECT_EQ(readFile(out), "0123456789") << seen;
  }
}

}  // namespace
}  // namespace velnor
