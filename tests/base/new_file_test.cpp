#include "base/new_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "base/file_faults.h"
#include "base/fs.h"
#include "support/temp_home.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::listDir;
using support::modeOf;
using support::readFile;
using support::TempDir;
using support::writeFile;

constexpr NewFileOptions kUnnamed{.prefix = ".velnor-test-", .suffix = TempSuffix::token, .unnamed = true};
constexpr NewFileOptions kNamed{.prefix = ".velnor-test-", .suffix = TempSuffix::number};

// Fails the unnamed create of `dir`, as a file system without unnamed files
// does, and records every name a file is created under.
class NoUnnamedFiles {
 public:
  explicit NoUnnamedFiles(const std::string& dir) {
    setFileFaultHook(
        [this, unnamed = dir + "/" + std::string(kUnnamed.prefix)](FileStep step, const std::string& path) {
          if (step != FileStep::Create) return 0;
          created.push_back(path);
          return path == unnamed ? EOPNOTSUPP : 0;
        });
  }
  ~NoUnnamedFiles() { setFileFaultHook({}); }
  std::vector<std::string> created;
};

TEST(NewFile, PublishesIfAbsentOnlyWhereNothingStands) {
  struct Case {
    const char* name;
    void (*lay)(const std::string& target);
    bool linked;
  };
  const Case cases[] = {
      {"nothing there", [](const std::string&) {}, true},
      {"a file", [](const std::string& t) { writeFile(t, "mine", 0644); }, false},
      {"a directory", [](const std::string& t) { ASSERT_EQ(::mkdir(t.c_str(), 0700), 0); }, false},
      {"a dangling link", [](const std::string& t) { ASSERT_EQ(::symlink("nowhere", t.c_str()), 0); }, false},
  };
  for (const NewFileOptions& options : {kUnnamed, kNamed}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (options.unnamed ? ", unnamed" : ", named"));
      TempDir dir;
      const std::string target = dir.join("out/target");
      ASSERT_EQ(::mkdir(dir.join("out").c_str(), 0700), 0);
      c.lay(target);
      const auto before = support::snapshotTree(dir.path());

      {
        // When the new file's owner goes, a temporary name goes with it.
        auto file = NewFile::create(dir.join("out"), options);
        ASSERT_TRUE(file.ok()) << file.error().text();
        ASSERT_TRUE(file->write("new content").ok());
        auto linked = file->publishIfAbsent(target);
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
}

TEST(NewFile, PublishReplacingRenamesOverTheTarget) {
  // Also an unnamed file, which gets a temporary name to rename from.
  for (const NewFileOptions& options : {kUnnamed, kNamed}) {
    SCOPED_TRACE(options.unnamed ? "unnamed" : "named");
    TempDir dir;
    writeFile(dir.join("target"), "old", 0644);
    {
      auto file = NewFile::create(dir.path(), options);
      ASSERT_TRUE(file.ok()) << file.error().text();
      ASSERT_TRUE(file->writeWhole("new", /*flush=*/true).ok());
      Status published = file->publishReplacing(dir.join("target"));
      ASSERT_TRUE(published.ok()) << published.error().text();
    }
    EXPECT_EQ(readFile(dir.join("target")), "new");
    EXPECT_EQ(modeOf(dir.join("target")), 0600);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"target"});
  }

  // A directory at the target: the rename fails and the temporary name goes.
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.join("target").c_str(), 0700), 0);
  {
    auto file = NewFile::create(dir.path(), kNamed);
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(file->publishReplacing(dir.join("target")).ok());
  }
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"target"});
}

TEST(NewFile, MakesItsMissingDirectories) {
  TempDir dir;
  auto file = NewFile::create(dir.join("a/b/c"), kUnnamed);
  ASSERT_TRUE(file.ok()) << file.error().text();
  EXPECT_EQ(modeOf(dir.join("a")), 0700);
  EXPECT_EQ(modeOf(dir.join("a/b/c")), 0700);
  ASSERT_TRUE(file->write("x").ok());
  auto linked = file->publishIfAbsent(dir.join("a/b/c/x"));
  ASSERT_TRUE(linked.ok() && *linked);

  // A file standing where a directory should be is the mkdir error.
  writeFile(dir.join("plain"), "p");
  auto refused = NewFile::create(dir.join("plain/sub"), kNamed);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text().find("mkdir " + dir.join("plain")), std::string::npos) << refused.error().text();
}

#if defined(O_TMPFILE) && !defined(__APPLE__)
TEST(NewFile, HasNoNameUntilPublished) {
  // What a killed process leaves: nothing, not even a temporary name.
  TempDir dir;
  auto file = NewFile::create(dir.path(), kUnnamed);
  ASSERT_TRUE(file.ok()) << file.error().text();
  ASSERT_TRUE(file->write("half").ok());
  EXPECT_FALSE(file->named());
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{});
}
#endif

TEST(NewFile, TemporaryNamesAndTheirFallback) {
  // A file system without unnamed files (or a platform without them): the file
  // is made under the prefix and a random part, and that name is gone after.
  struct Case {
    const char* name;
    NewFileOptions options;
    std::size_t randomDigits;  // 0: any decimal number
  };
  const Case cases[] = {
      {"unnamed refused, token", kUnnamed, 64},
      {"named, number", kNamed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      NoUnnamedFiles hook(dir.path());
      auto file = NewFile::create(dir.path(), c.options);
      ASSERT_TRUE(file.ok()) << file.error().text();
      ASSERT_FALSE(hook.created.empty());
      const std::string named = hook.created.back();
      const std::string prefix = dir.join(std::string(c.options.prefix));
      ASSERT_EQ(named.rfind(prefix, 0), 0u) << named;
      const std::string random = named.substr(prefix.size());
      if (c.randomDigits != 0) {
        EXPECT_EQ(random.size(), c.randomDigits);
        EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << random;
      } else {
        EXPECT_FALSE(random.empty());
        EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos) << random;
      }
      EXPECT_TRUE(file->named());
      EXPECT_EQ(file->name(), named);
      EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{named.substr(dir.path().size() + 1)});
      EXPECT_EQ(modeOf(named), 0600);

      ASSERT_TRUE(file->write("whole").ok());
      auto linked = file->publishIfAbsent(dir.join("target"));
      ASSERT_TRUE(linked.ok() && *linked);
    }
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(readFile(dir.join("target")), "whole");
  }
}

// Makes the new file as a clone does, by the caller's own call: here a hard
// link to `source`, so that the source's link count shows every name left over.
// Answers `failures` in turn first, and records each path it is given.
struct LinkMaker {
  std::string source;
  std::vector<int> failures;
  std::vector<std::string> paths;

  int operator()(const std::string& path) {
    paths.push_back(path);
    if (paths.size() <= failures.size()) return failures[paths.size() - 1];
    return ::link(source.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
};

nlink_t linkCount(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

TEST(NewFile, CreatedByTheCallersCallIsPublishedOrRemoved) {
  struct Case {
    const char* name;
    std::vector<int> failures;  // answered by the call before it makes the file
    bool dirMissing;            // one more call: the first fails for want of it
    bool targetTaken;
    bool publish;
  };
  const Case cases[] = {
      {"published into a new directory", {}, true, false, true},
      {"published after two taken names", {EEXIST, EEXIST}, false, false, true},
      {"target taken", {}, false, true, true},
      {"never published", {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.join("source"), "cloned bytes", 0644);
    if (!c.dirMissing) {
      ASSERT_EQ(::mkdir(dir.join("out").c_str(), 0700), 0);
    }
    if (c.targetTaken) writeFile(dir.join("out/target"), "theirs", 0644);
    LinkMaker maker{dir.join("source"), c.failures, {}};
    {
      // Unnamed is not asked for: the call needs a name to make the file at.
      auto file = NewFile::createBy(dir.join("out"), kUnnamed, "clonefile", std::ref(maker));
      ASSERT_TRUE(file.ok()) << file.error().text();
      ASSERT_EQ(maker.paths.size(), c.failures.size() + (c.dirMissing ? 2 : 1));
      for (const std::string& path : maker.paths) {
        EXPECT_EQ(path.rfind(dir.join("out/" + std::string(kUnnamed.prefix)), 0), 0u) << path;
      }
      EXPECT_EQ(std::set<std::string>(maker.paths.begin(), maker.paths.end()).size(), maker.paths.size())
          << "a taken name is drawn again";
      EXPECT_TRUE(file->named());
      EXPECT_EQ(file->name(), maker.paths.back());
      if (c.publish) {
        auto linked = file->publishIfAbsent(dir.join("out/target"));
        ASSERT_TRUE(linked.ok()) << linked.error().text();
        EXPECT_EQ(*linked, !c.targetTaken);
      }
    }
    const bool published = c.publish && !c.targetTaken;
    EXPECT_EQ(modeOf(dir.join("out")), 0700);
    std::optional<std::string> target;
    if (published) target = "cloned bytes";
    if (c.targetTaken) target = "theirs";
    EXPECT_EQ(readFile(dir.join("out/target")), target);
    EXPECT_EQ(listDir(dir.join("out")), target ? std::vector<std::string>{"target"} : std::vector<std::string>{});
    EXPECT_EQ(linkCount(dir.join("source")), published ? 2u : 1u) << "no temporary name is left";
  }
}

TEST(NewFile, CreatedByAFailingCallIsItsErrorAndLeavesNothing) {
  TempDir dir;
  LinkMaker maker{dir.join("source"), {EXDEV}, {}};
  auto file = NewFile::createBy(dir.path(), kNamed, "clonefile", std::ref(maker));
  ASSERT_FALSE(file.ok());
  ASSERT_EQ(maker.paths.size(), 1u);
  EXPECT_EQ(file.error().text(), "clonefile " + maker.paths[0] + ": " + std::strerror(EXDEV));
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{});
}

TEST(NewFile, LinkErrorNamesTheFileAndTheTarget) {
  TempDir dir;
  auto file = NewFile::create(dir.path(), kUnnamed);
  ASSERT_TRUE(file.ok());
  // A target in a directory that does not exist cannot be linked.
  auto linked = file->publishIfAbsent(dir.join("missing/target"));
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().text().rfind("link " + file->name() + " " + dir.join("missing/target") + ": ", 0), 0u)
      << linked.error().text();
}

TEST(PublishFileIfAbsent, LinksAFileMadeElsewhereAndNeverReplaces) {
  TempDir dir;
  writeFile(dir.join("made"), "db", 0600);
  writeFile(dir.join("taken"), "theirs", 0600);
  auto linked = publishFileIfAbsent(dir.join("made"), dir.join("fresh"));
  ASSERT_TRUE(linked.ok() && *linked);
  EXPECT_EQ(readFile(dir.join("fresh")), "db");
  auto refused = publishFileIfAbsent(dir.join("made"), dir.join("taken"));
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(*refused);
  EXPECT_EQ(readFile(dir.join("taken")), "theirs");
}

TEST(ReadAll, StopsAtTheLimitOrTheEnd) {
  TempDir dir;
  writeFile(dir.join("f"), std::string(10000, 'x') + "end");
  struct Case {
    std::size_t limit;
    std::size_t expectedSize;  // the size hint the caller passes
    std::size_t got;
  } cases[] = {
      {0, 0, 0}, {5, 0, 5}, {10003, 0, 10003}, {10004, 10003, 10003}, {1 << 20, 3, 10003}, {9000, 1 << 20, 9000},
  };
  for (const Case& c : cases) {
    FileDescriptor fd(::open(dir.join("f").c_str(), O_RDONLY));
    auto data = readAll(fd.get(), c.limit, "f", c.expectedSize);
    ASSERT_TRUE(data.ok()) << data.error().text();
    EXPECT_EQ(data->size(), c.got) << c.limit << " " << c.expectedSize;
    if (c.got == 10003) {
      EXPECT_EQ(data->substr(10000), "end");
    }
  }
}

TEST(WriteAll, WritesEverythingThroughAPipeInPieces) {
  // A pipe takes at most its buffer at once: the rest goes in later writes.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
  const std::string bytes(1 << 20, 'p');
  std::string got;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    readEnd = FileDescriptor();
    ::_exit(writeAll(writeEnd.get(), bytes, "pipe").ok() ? 0 : 1);
  }
  writeEnd = FileDescriptor();
  auto read = readAll(readEnd.get(), bytes.size() + 1, "pipe");
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->size(), bytes.size());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A closed descriptor is the system's error, naming the file.
  Status failed = writeAll(-1, "x", "nowhere");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text().rfind("write nowhere: ", 0), 0u) << failed.error().text();
}

}  // namespace
}  // namespace velnor
