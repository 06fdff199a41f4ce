/*
 * Checks which file findExecutable picks for "aider" under a given PATH, using real files,
 * directories and links. Each table row fills three new temporary directories through its prepare
 * function; its entries are then expanded to real paths, joined with colons and searched by
 * findFrom with the first directory as the current one. The current directory belongs to the whole
 * process, so findFrom changes back after the lookup, while the row's directories still exist.
 */
#include "process/executable_lookup.h"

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

using velnor::support::TempDir;
using velnor::support::writeFile;

constexpr const char* kScript = "#!/bin/sh\nexit 0\n";

// Runs the lookup from inside `dir`, so relative PATH entries refer to it.
std::optional<std::string> findFrom(const std::string& dir, const std::string& searchPath) {
  char previous[PATH_MAX];
  // getcwd must succeed before chdir is tried, so there is always a directory to return to. The
  // null result looks like "no match", which some rows expect; the recorded failure keeps such a
  // row from passing.
  if (::getcwd(previous, sizeof previous) == nullptr || ::chdir(dir.c_str()) != 0) {
    ADD_FAILURE() << "cannot enter " << dir;
    return std::nullopt;
  }
  std::optional<std::string> found = findExecutable("aider", searchPath);
  if (::chdir(previous) != 0) ADD_FAILURE() << "cannot return to " << previous;
  return found;
}

// The first match decides: if it comes from a relative entry the result is empty, and the search
// does not go on to a later absolute one.
TEST(FindExecutable, SearchesPathInOrderAndRefusesARelativeFirstMatch) {
  struct Dirs {
    TempDir cwd, a, b;
  };
  struct Case {
    std::string description;
    // An ASSERT_ that fails in here leaves only this function; the row's lookup still runs.
    std::function<void(const Dirs&)> prepare;
    // PATH entries; "@cwd", "@a" and "@b" at the start stand for the directories'
    // absolute paths.
    std::vector<std::string> entries;
    std::string expected;  // "@a" or "@b" (then "/aider" is added), a full path, or "" for no match
  };
  const auto exec = [](const TempDir& d) { writeFile(d.join("aider"), kScript, 0755); };
  const Case cases[] = {
      {"the first directory with the program wins",
       [&](const Dirs& d) {
         exec(d.a);
         exec(d.b);
       },
       {"@a", "@b"},
       "@a"},
      {"a directory of that name is skipped",
       [&](const Dirs& d) {
         // A directory with mode 0755 has execute bits too, so a permission check alone would
         // accept it.
         ASSERT_EQ(::mkdir(d.a.join("aider").c_str(), 0755), 0);
         exec(d.b);
       },
       {"@a", "@b"},
       "@b"},
      {"a file the user may not execute is skipped",
       [&](const Dirs& d) {
         writeFile(d.a.join("aider"), kScript, 0644);
         exec(d.b);
       },
       {"@a", "@b"},
       "@b"},
      {"a link to an executable counts",
       [&](const Dirs& d) {
         writeFile(d.b.join("aider-1.0"), kScript, 0755);
         // The expected result is the link's own path, a/aider, not its target b/aider-1.0.
         ASSERT_EQ(::symlink(d.b.join("aider-1.0").c_str(), d.a.join("aider").c_str()), 0);
       },
       {"@a", "@b"},
       "@a"},
      {"a dangling link is skipped",
       [&](const Dirs& d) {
         ASSERT_EQ(::symlink("/nonexistent/aider", d.a.join("aider").c_str()), 0);
         exec(d.b);
       },
       {"@a", "@b"},
       "@b"},
      {"a match in \".\" first fails even with a later absolute match",
       [&](const Dirs& d) {
         exec(d.cwd);
         exec(d.b);
       },
       {".", "@b"},
       ""},
      {"a match in an empty entry (the current directory) fails",
       [&](const Dirs& d) {
         exec(d.cwd);
         exec(d.b);
       },
       {"", "@b"},
       ""},
      {"a trailing empty entry is the current directory too", [&](const Dirs& d) { exec(d.cwd); }, {"@a", ""}, ""},
      {"a relative entry without the program is passed over",
       [&](const Dirs& d) { exec(d.b); },
       {".", "sub", "@b"},
       "@b"},
      {"an absolute match before the relative one is used",
       [&](const Dirs& d) {
         exec(d.a);
         exec(d.cwd);
       },
       {"@a", "."},
       "@a"},
      {"nothing anywhere", [&](const Dirs&) {}, {"@a", "@b"}, ""},
      {"an entry with a trailing slash", [&](const Dirs& d) { exec(d.a); }, {"@a/"}, "@a/aider"},
      // "link/.." is the parent of the link's target, which only the system
      // knows: the program found there is the one to start, not the a/aider
      // that cleaning the text would name.
      {"an entry through a link and \"..\" names the file the system finds",
       [&](const Dirs& d) {
         ASSERT_EQ(::mkdir(d.b.join("sub").c_str(), 0755), 0);
         // a/link points to b/sub, so the system resolves a/link/.. to b and finds b/aider. The
         // result keeps the entry's text as written.
         ASSERT_EQ(::symlink(d.b.join("sub").c_str(), d.a.join("link").c_str()), 0);
         exec(d.b);
         // With a real program at a/aider, shortening the path as text would also find a file, but
         // the wrong one.
         writeFile(d.a.join("aider"), "#!/bin/sh\nexit 7\n", 0755);
       },
       {"@a/link/.."},
       "@a/link/../aider"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Dirs dirs;
    c.prepare(dirs);
    // Replaces only the leading mark and keeps the rest: "@a/link/.." becomes a's path plus
    // "/link/..". Entries such as ".", "sub" and "" pass unchanged and stay relative.
    const auto expand = [&](const std::string& entry) -> std::string {
      if (entry.starts_with("@cwd")) return dirs.cwd.path() + entry.substr(4);
      if (entry.starts_with("@a")) return dirs.a.path() + entry.substr(2);
      if (entry.starts_with("@b")) return dirs.b.path() + entry.substr(2);
      return entry;
    };
    std::string searchPath;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      // The separator depends on the index, not on whether the text is still empty, so empty
      // entries survive: {"", "@b"} starts with a colon and {"@a", ""} ends with one.
      if (i > 0) searchPath += ":";
      searchPath += expand(c.entries[i]);
    }
    const std::optional<std::string> found = findFrom(dirs.cwd.path(), searchPath);
    if (c.expected.empty()) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      // Only a bare "@a" or "@b" gets "/aider" added; "@a/aider" is already the full path.
      const bool directoryOnly = c.expected == "@a" || c.expected == "@b";
      EXPECT_EQ(found, expand(c.expected) + (directoryOnly ? "/aider" : ""));
    }
  }
}

}  // namespace
}  // namespace velnor
