#include "launcher/executable_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace velnor {
namespace {

using velnor::testing::TempDir;
using velnor::testing::writeFile;

constexpr const char* kScript = "#!/bin/sh\nexit 0\n";

// Runs the lookup from inside `dir`, so relative PATH entries refer to it.
std::optional<std::string> findFrom(const std::string& dir, const std::string& searchPath) {
  char previous[PATH_MAX];
  if (::getcwd(previous, sizeof previous) == nullptr || ::chdir(dir.c_str()) != 0) {
    ADD_FAILURE() << "cannot enter " << dir;
    return std::nullopt;
  }
  std::optional<std::string> found = findExecutable("aider", searchPath);
  if (::chdir(previous) != 0) ADD_FAILURE() << "cannot return to " << previous;
  return found;
}

TEST(FindExecutable, SearchesPathInOrderAndRefusesARelativeFirstMatch) {
  struct Dirs {
    TempDir cwd, a, b;
  };
  struct Case {
    std::string description;
    std::function<void(const Dirs&)> prepare;
    // PATH entries; "@cwd", "@a" and "@b" stand for the directories' absolute paths.
    std::vector<std::string> entries;
    std::string expected;  // "@a" or "@b", or "" for no match
  };
  const auto exec = [](const TempDir& d) { writeFile(d.join("aider"), kScript, 0755); };
  const Case cases[] = {
      {"the first directory with the program wins",
       [&](const Dirs& d) { exec(d.a); exec(d.b); }, {"@a", "@b"}, "@a"},
      {"a directory of that name is skipped",
       [&](const Dirs& d) { ASSERT_EQ(::mkdir(d.a.join("aider").c_str(), 0755), 0); exec(d.b); },
       {"@a", "@b"}, "@b"},
      {"a file the user may not execute is skipped",
       [&](const Dirs& d) { writeFile(d.a.join("aider"), kScript, 0644); exec(d.b); },
       {"@a", "@b"}, "@b"},
      {"a link to an executable counts",
       [&](const Dirs& d) {
         writeFile(d.b.join("aider-1.0"), kScript, 0755);
         ASSERT_EQ(::symlink(d.b.join("aider-1.0").c_str(), d.a.join("aider").c_str()), 0);
       },
       {"@a", "@b"}, "@a"},
      {"a dangling link is skipped",
       [&](const Dirs& d) {
         ASSERT_EQ(::symlink("/nonexistent/aider", d.a.join("aider").c_str()), 0);
         exec(d.b);
       },
       {"@a", "@b"}, "@b"},
      {"a match in \".\" first fails even with a later absolute match",
       [&](const Dirs& d) { exec(d.cwd); exec(d.b); }, {".", "@b"}, ""},
      {"a match in an empty entry (the current directory) fails",
       [&](const Dirs& d) { exec(d.cwd); exec(d.b); }, {"", "@b"}, ""},
      {"a trailing empty entry is the current directory too",
       [&](const Dirs& d) { exec(d.cwd); }, {"@a", ""}, ""},
      {"a relative entry without the program is passed over",
       [&](const Dirs& d) { exec(d.b); }, {".", "sub", "@b"}, "@b"},
      {"an absolute match before the relative one is used",
       [&](const Dirs& d) { exec(d.a); exec(d.cwd); }, {"@a", "."}, "@a"},
      {"nothing anywhere", [&](const Dirs&) {}, {"@a", "@b"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Dirs dirs;
    c.prepare(dirs);
    const auto expand = [&](const std::string& entry) -> std::string {
      if (entry == "@cwd") return dirs.cwd.path();
      if (entry == "@a") return dirs.a.path();
      if (entry == "@b") return dirs.b.path();
      return entry;
    };
    std::string searchPath;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      if (i > 0) searchPath += ":";
      searchPath += expand(c.entries[i]);
    }
    const std::optional<std::string> found = findFrom(dirs.cwd.path(), searchPath);
    if (c.expected.empty()) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found, expand(c.expected) + "/aider");
    }
  }
}

}  // namespace
}  // namespace velnor
