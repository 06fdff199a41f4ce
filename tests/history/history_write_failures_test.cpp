// The import with each of its file-system write steps failing in turn.

#include <filesystem>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/path.h"
#include "history/claude_fixture.h"
#include "support/tree_snapshot.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::ClaudeProfile;
using support::kProject;
using support::testUUID;

Status importStatus(const HistoryOutcome& outcome) {
  if (!outcome.error.ok()) return outcome.error;
  // A note says that something failed, also where no session was skipped
  // (the record of an imported id).
  if (!outcome.report.notes.empty()) return Error(outcome.report.notes.front());
  return {};
}

// Every published file of the isolated profile is whole.
void expectWholeFiles(const ClaudeProfile& profile) {
  const std::string desktop = profile.desktopDir();
  for (const auto& [relative, description] : support::snapshotTree(desktop)) {
    if (description.rfind("file ", 0) != 0 || baseName(relative).rfind(".velnor-", 0) == 0) continue;
    SCOPED_TRACE(relative);
    const std::string content = support::readFile(desktop + "/" + relative).value_or("<unreadable>");
    if (relative.rfind("code/projects/", 0) == 0) {
      EXPECT_EQ(support::readFile(profile.projects() + "/" + relative.substr(14)), content);
    } else if (relative == "Claude-3p/ant-did") {
      EXPECT_TRUE(readClaudeInstallID(desktop + "/" + relative).ok());
    } else if (relative == "history-imported") {
      // Only whole lines, each naming a record that is in place.
      ASSERT_TRUE(content.empty() || content.back() == '\n') << content;
      for (std::size_t at = 0, end; at < content.size(); at = end + 1) {
        end = content.find('\n', at);
        EXPECT_NE(support::modeOf(profile.isolatedSessions() + "/" + content.substr(at, end - at)), -1)
            << content.substr(at, end - at);
      }
    } else {
      auto record = json::parseExact(content);
      ASSERT_TRUE(record.ok());
      EXPECT_NE(json::member(*record, "indexedAt"), nullptr);
    }
  }
}

TEST(HistoryWriteFailures, EachFailedStepLeavesWholeFilesAndTheNextImportFinishes) {
  ClaudeProfile profile;
  profile.addSession(testUUID(1), testUUID(101), 1'700'000'200, "first\n");
  profile.addSession(testUUID(2), testUUID(102), 1'700'000'100, "second\n");
  support::writeFile(profile.projects() + "/" + std::string(kProject) + "/" + testUUID(102) + "/tool/out.txt", "out");
  const auto official = support::snapshotTree(profile.home() + "/Library");
  const auto officialCode = support::snapshotTree(profile.codeDir());

  const int steps = support::failEachWriteStep(
      [&] { std::filesystem::remove_all(profile.desktopDir()); }, [&] { return importStatus(profile.import()); },
      [&](const Status& result, const support::FailedStep& failed) {
        const auto temporary = support::temporaryFiles(profile.desktopDir());
        if (failed.step == FileStep::Remove) {
          // A temporary file that cannot be removed is left; the import goes on.
          EXPECT_TRUE(result.ok()) << result.error().text();
          EXPECT_EQ(temporary, std::vector<std::string>{failed.path.substr(profile.desktopDir().size() + 1)});
        } else {
          support::expectOneLineError(result);
          EXPECT_EQ(temporary, std::vector<std::string>{});
          // The note names a file of the profile, not the descriptor an
          // unnamed new file is reached through.
          const std::string text = result.ok() ? "" : result.error().text();
          EXPECT_EQ(text.find("/proc/self/fd"), std::string::npos) << text;
          EXPECT_NE(text.find(profile.home()), std::string::npos) << text;
        }
        expectWholeFiles(profile);

        HistoryOutcome again = profile.import();
        EXPECT_TRUE(again.error.ok()) << again.error.error().text();
        EXPECT_EQ(again.report.skipped + again.report.deferred, 0);
        EXPECT_EQ(support::listDir(profile.isolatedSessions()).size(), 2u);
        // Both are remembered now, whatever the failed import recorded.
        EXPECT_EQ(support::readFile(profile.desktopDir() + "/history-imported").value_or("").size(),
                  2 * std::string("local_" + testUUID(1) + ".json\n").size());
        expectWholeFiles(profile);
        EXPECT_EQ(support::readFile(profile.isolatedProjects() + "/" + std::string(kProject) + "/" + testUUID(102) +
                                    "/tool/out.txt"),
                  "out");
      });
  EXPECT_GT(steps, 20);
  EXPECT_EQ(support::snapshotTree(profile.home() + "/Library"), official);
  EXPECT_EQ(support::snapshotTree(profile.codeDir()), officialCode);
}

}  // namespace
}  // namespace velnor
