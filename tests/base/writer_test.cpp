// The writer of standard output: all of the text reaches the reader, or the
// write fails with an error that does not hold the text.
#include "base/writer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_descriptor.h"

namespace velnor {
namespace {

using std::chrono::milliseconds;

const std::string kSecret = "vn-secret-0123456789";

// Reads `fd` until its end, after `delay`.
std::string drain(int fd, milliseconds delay) {
  std::this_thread::sleep_for(delay);
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Fills the pipe whose write end `fd` is non-blocking; returns what went in.
std::string fill(int fd) {
  std::string filler;
  const std::string block(4096, 'f');
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0) return filler;
    filler.append(block, 0, static_cast<std::size_t>(n));
  }
}

bool sigpipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool sigpipeBlocked() {
  sigset_t mask;
  sigemptyset(&mask);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

TEST(DescriptorWriter, HandsOverAllOfALargeText) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string read;
  std::thread reader([&] { read = drain(fds[0], milliseconds(0)); });
  const std::string text(1 << 20, 'x');  // many times a pipe's room: partial writes
  const Status status = DescriptorWriter(fds[1]).write(text);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(status.ok()) << status.error().text();
  EXPECT_EQ(read.size(), text.size());
  EXPECT_EQ(read, text);
}

TEST(DescriptorWriter, WaitsForAFullNonBlockingPipeWithinItsPatience) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler = fill(fds[1]);
  ASSERT_FALSE(filler.empty());

  // Read late, but within the patience: everything arrives, in order.
  std::string read;
  std::thread reader([&] { read = drain(fds[0], milliseconds(300)); });
  const Status status = DescriptorWriter(fds[1], milliseconds(5000)).write(kSecret + "\n");
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(status.ok()) << status.error().text();
  EXPECT_EQ(read, filler + kSecret + "\n");
}

// A descriptor to write to, and the descriptors that the case owns.
struct Output {
  int fd = -1;
  std::vector<FileDescriptor> owned;
};

Output pipeOutput(bool writeEnd, bool readerGone, bool fullNonBlocking) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  Output out;
  out.fd = writeEnd ? fds[1] : fds[0];
  if (fullNonBlocking) {
    EXPECT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    fill(fds[1]);
  }
  if (readerGone) {
    ::close(fds[0]);
  } else {
    out.owned.emplace_back(fds[0]);
  }
  out.owned.emplace_back(fds[1]);
  return out;
}

TEST(DescriptorWriter, FailsWithoutTheTextWhenNothingCanBeWritten) {
  struct Case {
    const char* name;
    std::function<Output()> open;
  };
  const Case cases[] = {
      {"the read end of a pipe", [] { return pipeOutput(false, false, false); }},
      {"a pipe whose reader has gone", [] { return pipeOutput(true, true, false); }},
      {"a full non-blocking pipe that is never read", [] { return pipeOutput(true, false, true); }},
      {"/dev/full",
       [] {
         Output out;
         out.owned.emplace_back(::open("/dev/full", O_WRONLY | O_CLOEXEC));
         out.fd = out.owned.back().get();
         return out;
       }},
      {"a closed descriptor", [] { return Output{}; }},
  };
  for (const Case& c : cases) {
    const Output output = c.open();
    const Status status = DescriptorWriter(output.fd, milliseconds(200)).write(kSecret + "\n");
    ASSERT_FALSE(status.ok()) << c.name;
    const std::string text = status.error().text();
    EXPECT_EQ(text.rfind("не удалось записать вывод: ", 0), 0u) << c.name << ": " << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find(kSecret), std::string::npos) << c.name;
    // A reader that went away left no SIGPIPE behind to end the process.
    EXPECT_FALSE(sigpipePending()) << c.name;
    EXPECT_FALSE(sigpipeBlocked()) << c.name;
  }
}

}  // namespace
}  // namespace velnor
