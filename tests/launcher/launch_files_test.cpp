// The files and folders of a launch plan, put in place on a real file system.
#include "launcher/launch_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "store/private_file.h"
#include "support/temp_home.h"

namespace velnor {
namespace {

using support::TempDir;

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file already holding the planned bytes privately is left alone (no rewrite,
// so no flush on every start); anything else is written whole and private, and
// a link is refused without touching its target.
TEST(WriteLaunchFiles, WritesWhatDiffersAndLeavesWhatIsAlreadyInPlace) {
  constexpr const char* kBytes = "{\n  \"model\": \"m\"\n}";
  struct Case {
    std::string description;
    std::function<void(const std::string& path, const TempDir& other)> before;
    bool sameFile;      // the very file that was there stays (not replaced)
    std::string error;  // empty: success, the file holds kBytes with mode 0600
  };
  const Case cases[] = {
      {"missing, its folder too", [](const std::string&, const TempDir&) {}, false, ""},
      {"the same bytes, private", [](const std::string& p, const TempDir&) { support::writeFile(p, kBytes, 0600); },
       true, ""},
      {"the same bytes, readable by others",
       [](const std::string& p, const TempDir&) { support::writeFile(p, kBytes, 0644); }, false, ""},
      {"other bytes of the same length",
       [](const std::string& p, const TempDir&) { support::writeFile(p, "{\n  \"model\": \"x\"\n}", 0600); }, false,
       ""},
      {"a link to a file with the same bytes",
       [](const std::string& p, const TempDir& other) {
         support::writeFile(other.join("target"), kBytes, 0600);
         support::writeFile(p + ".parent", "", 0600);  // makes the folder
         ASSERT_EQ(::symlink(other.join("target").c_str(), p.c_str()), 0);
       },
       true, std::string(kLinkRefused)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    TempDir home;
    TempDir other;
    const std::string path = home.join("qwen/settings.json");
    c.before(path, other);
    const ino_t before = inodeOf(path);

    const Status s = writeLaunchFiles(LaunchPlan{{}, {}, {}, {{path, kBytes}}});
    if (!c.error.empty()) {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().text(), c.error);
      EXPECT_EQ(support::readFile(other.join("target")), kBytes);
      EXPECT_EQ(inodeOf(path), before);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(support::readFile(path), kBytes);
    EXPECT_EQ(support::modeOf(path), 0600);
    EXPECT_EQ(inodeOf(path) == before, c.sameFile);
  }
}

TEST(WriteLaunchFiles, PrivateFoldersAreMadeOrNarrowedBeforeTheFiles) {
  TempDir home;
  const std::string made = home.join("continue/cn-home");
  const std::string wide = home.join("wide");
  ASSERT_EQ(::mkdir(wide.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(wide.c_str(), 0755), 0);
  const std::string file = made + "/inside.yaml";
  const Status s = writeLaunchFiles(LaunchPlan{{}, {}, {made, wide}, {{file, "x"}}});
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(support::modeOf(made), 0700);
  EXPECT_EQ(support::modeOf(wide), 0700);
  EXPECT_EQ(support::readFile(file), "x");
}

}  // namespace
}  // namespace velnor
