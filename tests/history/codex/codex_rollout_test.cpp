/*
 * Checks how rollout text gets from an official Codex home into an isolated one with its provider
 * changed from openai to velnor. switchCodexProvider is tried on single lines, rewriteCodexRollout
 * on open descriptors with a byte limit and an optional seen size, and copyCodexRollout on paths,
 * where file kinds, modes, an occupied target and the deadline matter too. Both provider names
 * have six letters, so a switched line keeps its length. A copy that is refused or stopped leaves
 * nothing in the isolated home.
 */
#include "history/codex/codex_rollout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "history/test_clock.h"
#include "support/temp_home.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::ConditionClock;
using support::listDir;
using support::modeOf;
using support::readFile;
using support::TempDir;
using support::writeFile;

// Two things must hold before a line changes: it parses as a session_meta or
// thread_settings_applied record, and the exact provider text for that record occurs in it once.
// Member names may differ in case, but the value of type may not. With the text present twice the
// line stays as it is, since a plain text replacement could hit the wrong one.
TEST(SwitchCodexProvider, RewritesOnlyTheTwoRecognisedLinesWithOneExactText) {
  struct Case {
    const char* name;
    std::string line;
    std::string expected;  // empty: unchanged
  } cases[] = {
      {"session meta",
       R"({"type":"session_meta","payload":{"id":"x","model_provider":"openai"}})"
       "\n",
       R"({"type":"session_meta","payload":{"id":"x","model_provider":"velnor"}})"
       "\n"},
      {"session meta, CRLF and no final line feed alike",
       "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"openai\"}}\r\n",
       "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"velnor\"}}\r\n"},
      {"only the exact text is replaced",
       R"({"TYPE":"session_meta","Payload":{"Model_Provider":"openai","model_provider":"openai"}})",
       R"({"TYPE":"session_meta","Payload":{"Model_Provider":"openai","model_provider":"velnor"}})"},
      {"member name case ignored when the text occurs once",
       R"({"Type":"session_meta","PAYLOAD":{"model_provider":"openai"}})",
       R"({"Type":"session_meta","PAYLOAD":{"model_provider":"velnor"}})"},
      {"blank after the colon", R"({"type":"session_meta","payload":{"model_provider": "openai"}})", ""},
      {"escaped otherwise", R"({"type":"session_meta","payload":{"model_provider":"open\u0061i"}})", ""},
      {"text twice", R"({"type":"session_meta","payload":{"model_provider":"openai","x":{"model_provider":"openai"}}})",
       ""},
      {"already velnor", R"({"type":"session_meta","payload":{"model_provider":"velnor"}})", ""},
      {"another provider", R"({"type":"session_meta","payload":{"model_provider":"azure"}})", ""},
      {"type differs in case", R"({"type":"Session_Meta","payload":{"model_provider":"openai"}})", ""},
      {"not JSON", R"({"type":"session_meta","payload":{"model_provider":"openai"})", ""},
      {"something after the value", R"({"type":"session_meta","payload":{"model_provider":"openai"}} x)", ""},
      {"not an object", R"(["type","session_meta","\"model_provider\":\"openai\""])", ""},
      {"payload of the wrong type", R"({"type":"session_meta","payload":"\"model_provider\":\"openai\""})", ""},
      {"provider of the wrong type",
       R"({"type":"session_meta","payload":{"model_provider":1,"y":"\"model_provider\":\"openai\""}})", ""},
      {"no marker", R"({"type":"session_meta","payload":{"provider":"openai"}})", ""},
      {"thread settings applied",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model_provider_id":"openai"}}})",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"model_provider_id":"velnor"}}})"},
      {"another event carrying the same text",
       R"({"type":"event_msg","payload":{"type":"token_count","thread_settings":{"model_provider_id":"openai"}}})", ""},
      {"thread settings of the wrong type",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":["model_provider_id"]}})",
       ""},
      {"session meta text in a settings event",
       R"({"type":"event_msg","payload":{"type":"thread_settings_applied","model_provider":"openai","thread_settings":{"model_provider_id":"x"}}})",
       ""},
  };
  for (const Case& c : cases) {
    // None of the lines is empty, so an empty expected value is free to stand for the input
    // itself.
    EXPECT_EQ(switchCodexProvider(c.line), c.expected.empty() ? c.line : c.expected) << c.name;
  }
}

// Copies through copyCodexRollout and returns what was published.
std::optional<std::string> copied(const TempDir& tmp, const std::string& content) {
  writeFile(tmp.join("official/sessions/r.jsonl"), content);
  // The target's directory does not exist yet, so the copy has to create it, which is why its mode
  // can be checked afterwards.
  Status s = copyCodexRollout(tmp.join("official/sessions/r.jsonl"), tmp.join("isolated/sessions/r.jsonl"));
  EXPECT_TRUE(s.ok()) << s.error().text();
  // A file that was not published reads as no value, which differs from an empty string, so the
  // empty case still proves that a file was made.
  return readFile(tmp.join("isolated/sessions/r.jsonl"));
}

TEST(CopyCodexRollout, CopiesEveryByteExceptTheProvider) {
  const std::string meta = R"({"type":"session_meta","payload":{"model_provider":"openai"}})";
  const std::string metaVelnor = R"({"type":"session_meta","payload":{"model_provider":"velnor"}})";
  const std::string longLine = "{\"text\":\"" + std::string(3 << 20, 'a') + "\"}\n";
  // The provider comes after 2 MiB of padding, so the line can only be switched once it has been
  // gathered whole. Its expected form drops the last 10 characters, the 8 of the quoted openai and
  // two braces, and puts the quoted velnor and two braces in their place.
  const std::string longMeta =
      R"({"type":"session_meta","payload":{"pad":")" + std::string(2 << 20, 'b') + R"(","model_provider":"openai"}})";
  // In the case about the first read's end, 1,048,546 letters and a line feed put the meta line at
  // offset 1,048,547. That is 29 bytes before the 1 MiB mark, so the line lies across it.
  struct Case {
    const char* name;
    std::string content, expected;
  } cases[] = {
      {"empty", "", ""},
      {"no final line feed", "a\n" + meta, "a\n" + metaVelnor},
      {"carriage returns kept", meta + "\r\nb\r\n", metaVelnor + "\r\nb\r\n"},
      {"lines longer than the buffers", longLine + meta + "\n" + longMeta + "\n" + longLine,
       longLine + metaVelnor + "\n" + longMeta.substr(0, longMeta.size() - 10) + "\"velnor\"}}\n" + longLine},
      {"marker across the first read's end", std::string((1 << 20) - 30, 'c') + "\n" + meta + "\n",
       std::string((1 << 20) - 30, 'c') + "\n" + metaVelnor + "\n"},
      {"blank lines", "\n\n" + meta + "\n\n", "\n\n" + metaVelnor + "\n\n"},
  };
  for (const Case& c : cases) {
    // Each case needs its own directory: a copy leaves an existing target alone, so in a shared
    // one the second case would read back the first one's output.
    TempDir tmp;
    EXPECT_EQ(copied(tmp, c.content), c.expected) << c.name;
    EXPECT_EQ(modeOf(tmp.join("isolated/sessions/r.jsonl")), 0600) << c.name;
    EXPECT_EQ(modeOf(tmp.join("isolated/sessions")), 0700) << c.name;
    EXPECT_TRUE(support::temporaryFiles(tmp.join("isolated/sessions")).empty()) << c.name;
  }
}

TEST(CopyCodexRollout, LeavesAnythingAlreadyAtTheTarget) {
  TempDir tmp;
  writeFile(tmp.join("official/r.jsonl"), "new");
  writeFile(tmp.join("isolated/file.jsonl"), "mine");
  ASSERT_EQ(::mkdir(tmp.join("isolated/dir.jsonl").c_str(), 0700), 0);
  // The link dangles on purpose. An existence check that follows links would find nothing there
  // and take the name as free.
  ASSERT_EQ(::symlink("nowhere", tmp.join("isolated/link.jsonl").c_str()), 0);
  for (const char* name : {"file.jsonl", "dir.jsonl", "link.jsonl"}) {
    EXPECT_TRUE(copyCodexRollout(tmp.join("official/r.jsonl"), tmp.join(std::string("isolated/") + name)).ok());
  }
  EXPECT_EQ(readFile(tmp.join("isolated/file.jsonl")), "mine");
  // readlink writes no terminating zero, so the zeroed buffer is what ends the string for the
  // comparison.
  char target[64] = {};
  ASSERT_GT(::readlink(tmp.join("isolated/link.jsonl").c_str(), target, sizeof target), 0);
  EXPECT_STREQ(target, "nowhere");
  // The directory must also stay empty, which shows that the copy was not put inside it.
  EXPECT_EQ(listDir(tmp.join("isolated/dir.jsonl")), std::vector<std::string>{});
  // Present counts as done even when the source is gone.
  EXPECT_TRUE(copyCodexRollout(tmp.join("official/missing.jsonl"), tmp.join("isolated/file.jsonl")).ok());
}

TEST(CopyCodexRollout, RefusesSourcesThatAreNoPlainFileWithinTheLimit) {
  TempDir tmp;
  writeFile(tmp.join("official/real.jsonl"), "x\n");
  ASSERT_EQ(::symlink("real.jsonl", tmp.join("official/link.jsonl").c_str()), 0);
  // A plain open of this pipe for reading would wait forever, as nobody writes to it, so the kind
  // of file has to be known before such an open.
  ASSERT_EQ(::mkfifo(tmp.join("official/pipe.jsonl").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(tmp.join("official/dir.jsonl").c_str(), 0700), 0);
  {
    int fd = ::open(tmp.join("official/huge.jsonl").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kHistoryFileLimit + 1), 0);  // sparse: costs no disk
    ::close(fd);
  }
  struct Case {
    const char* source;
    std::string error;
  } cases[] = {
      {"link.jsonl", "not a regular file"},
      {"pipe.jsonl", "not a regular file"},
      {"dir.jsonl", "not a regular file"},
      {"huge.jsonl", "larger than 512 MiB, left in the official app"},
      {"missing.jsonl", "lstat " + tmp.join("official/missing.jsonl") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    // The target lies one directory deeper than what is listed below, so the check also fails if
    // sessions was created before the source was refused.
    Status s = copyCodexRollout(tmp.join(std::string("official/") + c.source), tmp.join("isolated/sessions/out.jsonl"));
    ASSERT_FALSE(s.ok()) << c.source;
    EXPECT_EQ(s.error().text(), c.error) << c.source;
    EXPECT_EQ(listDir(tmp.join("isolated")), std::vector<std::string>{}) << c.source;
  }
}

TEST(CopyCodexRollout, CopiesASourceOfExactlyTheLimit) {
  TempDir tmp;
  const std::string source = tmp.join("official/exact.jsonl");
  // Creates the official directory as well, which the bare open below would not do.
  writeFile(source, "");
  {
    int fd = ::open(source.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kHistoryFileLimit - 1), 0);
    // One byte at offset limit - 1 makes the size exactly the limit, the largest still accepted;
    // one byte more is refused in the test above. The hole before it reads as zeros, so the whole
    // file is a single line ending in this line feed.
    ASSERT_EQ(::pwrite(fd, "\n", 1, kHistoryFileLimit - 1), 1);
    ::close(fd);
  }
  ASSERT_TRUE(copyCodexRollout(source, tmp.join("isolated/exact.jsonl")).ok());
  struct stat st;
  ASSERT_EQ(::stat(tmp.join("isolated/exact.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kHistoryFileLimit);
}

TEST(RewriteCodexRollout, StopsAtTheLimitAndReportsWriteFailures) {
  TempDir tmp;
  writeFile(tmp.join("in"), "first\nsecond\n");
  int in = ::open(tmp.join("in").c_str(), O_RDONLY);
  int out = ::open(tmp.join("out").c_str(), O_WRONLY | O_CREAT, 0600);
  // The limit of 8 takes the 6 bytes of the first line and 2 of the second, and that cut line is
  // still written, without a line feed. The two names serve the error texts, as the failures below
  // show.
  ASSERT_TRUE(rewriteCodexRollout(in, 8, out, "in", "out").ok());
  ::close(in);
  ::close(out);
  EXPECT_EQ(readFile(tmp.join("out")), "first\nse");

  in = ::open(tmp.join("in").c_str(), O_RDONLY);
  // Every write to this Linux device fails with ENOSPC. Where the device does not exist the open
  // gives -1 and this part is passed over.
  int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    Status s = rewriteCodexRollout(in, 100, full, "in", "/dev/full");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "write /dev/full: No space left on device");
    ::close(full);
  }
  ::close(in);

  // A directory can be opened for reading, but read on it fails with EISDIR, which gives a read
  // error without a damaged disk.
  int dir = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
  out = ::open(tmp.join("out2").c_str(), O_WRONLY | O_CREAT, 0600);
  Status s = rewriteCodexRollout(dir, 100, out, "dir", "out2");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "read dir: Is a directory");
  ::close(dir);
  ::close(out);
}

// The size a file was seen with only ends the input where a read stops short
// exactly there: a file that grew since is copied whole, and input that comes
// in pieces (no size known) is read to its real end.
TEST(RewriteCodexRollout, ReadsPastAShortReadThatIsNotTheSeenEnd) {
  TempDir tmp;
  const std::string meta = "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"openai\"}}\n";
  const std::string metaVelnor = "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"velnor\"}}\n";
  writeFile(tmp.join("grown"), "first\n" + meta + "third\n");
  int in = ::open(tmp.join("grown").c_str(), O_RDONLY);
  int out = ::open(tmp.join("out").c_str(), O_WRONLY | O_CREAT, 0600);
  // The seen size of 6 covers just the first line, while the file holds 74 bytes. The first read
  // goes past 6, so that size must not end the copy.
  ASSERT_TRUE(rewriteCodexRollout(in, 1000, out, "grown", "out", 6).ok());
  ::close(in);
  ::close(out);
  EXPECT_EQ(readFile(tmp.join("out")), "first\n" + metaVelnor + "third\n");

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::thread writer([&] {
    // EXPECT rather than ASSERT matters in this thread: an ASSERT would return before the close
    // below, and the reader would then wait forever for the end of its input.
    EXPECT_EQ(::write(pipeFds[1], "first\n", 6), 6);
    // The pause lets the reader get the first 6 bytes on their own, a short read that is not the
    // end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(::write(pipeFds[1], meta.data(), meta.size()), static_cast<ssize_t>(meta.size()));
    ::close(pipeFds[1]);
  });
  out = ::open(tmp.join("out2").c_str(), O_WRONLY | O_CREAT, 0600);
  Status s = rewriteCodexRollout(pipeFds[0], 1000, out, "pipe", "out2");
  // The join has to come before the ASSERT below, because returning from the test with a joinable
  // thread would terminate the program.
  writer.join();
  ::close(pipeFds[0]);
  ::close(out);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(readFile(tmp.join("out2")), "first\n" + metaVelnor);
}

// A long copy looks at the deadline as it reads (not only before the file),
// so one transcript of hundreds of megabytes cannot hold the import past it:
// the copy stops with the deadline's error and publishes nothing.
TEST(CopyCodexRollout, ALongCopyStopsWhenTheDeadlinePasses) {
  TempDir tmp;
  const std::string source = tmp.join("official/long.jsonl");
  std::string lines;
  while (lines.size() < 3 * static_cast<std::size_t>(kCopyCheckBytes)) lines += std::string(4095, 'x') + "\n";
  writeFile(source, lines);
  int checks = 0;
  // The count is 1 at the first look, so the deadline still holds, and 2 at the second, so it has
  // passed. The source is at least three times kCopyCheckBytes long to make sure that a second
  // look comes.
  ConditionClock clock([&] { return ++checks > 1; });
  Status s = copyCodexRollout(source, tmp.join("isolated/long.jsonl"), clock.deadline());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().is(errHistoryDeadline)) << s.error().text();
  EXPECT_EQ(checks, 2) << "one look that passed, one that did not";
  EXPECT_EQ(listDir(tmp.join("isolated")), std::vector<std::string>{});

  // Starting at -100, the condition stays false for 101 looks, far more than this copy takes. The
  // same target can be used again because the stopped copy left nothing there; a leftover would
  // count as done and fail the comparison.
  checks = -100;
  ASSERT_TRUE(copyCodexRollout(source, tmp.join("isolated/long.jsonl"), clock.deadline()).ok());
  EXPECT_EQ(readFile(tmp.join("isolated/long.jsonl")), lines);
}

}  // namespace
}  // namespace velnor
