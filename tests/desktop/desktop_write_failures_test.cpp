// Each file-system step of the desktop profile writes failed in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "desktop/claude_desktop_profile.h"
#include "desktop/codex_desktop_profile.h"
#include "support/temp_home.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::readFile;

const std::string kBase(baseCandidates()[0]);
const std::string kOtherBase(baseCandidates()[2]);
constexpr const char* kExe = "/usr/local/bin/velnor";

TEST(DesktopProfileWriteFailures, EveryFailedStepLeavesTheEarlierFilesAndNoTemporaryFile) {
  support::TempDir dir;
  const std::string config = dir.join("codex-home/config.toml");
  const std::string oldText = formatCodexDesktopProfile(kExe, kOtherBase, "gpt-old");
  // Replacing a managed config.toml: it is the old text or the new, never anything else.
  const int steps =
      support::failEachWriteStep([&] { support::writeFile(config, oldText, 0600); },
                                 [&] { return writeCodexDesktopProfile(config, kExe, kBase, "gpt-new"); },
                                 [&](const Status& result, const support::FailedStep&) {
                                   support::expectOneLineError(result);
                                   EXPECT_EQ(readFile(config), oldText);
                                   EXPECT_EQ(support::temporaryFiles(dir.path()), std::vector<std::string>{});
                                 });
  EXPECT_EQ(readFile(config), formatCodexDesktopProfile(kExe, kBase, "gpt-new"));
  EXPECT_GE(steps, 5);  // create, write, fsync, close, exchange

  // The Claude library: a failure leaves no half entry and no index without its entry.
  const std::string library = dir.join("Claude-3p/configLibrary");
  const std::string entry = library + "/2a963a93-9db2-429c-a239-ef2f34602ceb.json";
  support::failEachWriteStep([&] { std::filesystem::remove_all(dir.join("Claude-3p")); },
                             [&] {
                               return writeClaudeLaunchProfile(library, kExe, kBase, "claude-a", {{"claude-a", ""}});
                             },
                             [&](const Status& result, const support::FailedStep&) {
                               support::expectOneLineError(result);
                               if (readFile(library + "/_meta.json")) {
                                 EXPECT_TRUE(readFile(entry).has_value());
                               }
                               EXPECT_EQ(support::temporaryFiles(dir.path()), std::vector<std::string>{});
                             });
}

}  // namespace
}  // namespace velnor
