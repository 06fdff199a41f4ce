// Every write of a connection save and removal, Continue included, failing in
// turn: the earlier files stay whole, no temporary file is left, the error is
// one line, and the user's own Continue profile can always be put back.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "service/connection.h"
#include "service/continue_profile.h"
#include "support/table_client.h"
#include "support/temp_home.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::currentState;
using support::failEachWriteStep;
using support::FailedStep;
using support::readFile;
using support::ScopedHome;
using support::temporaryFiles;
using support::writeFile;

constexpr std::string_view kBase = "https://127.0.0.1:47611";
const std::vector<Model> kModels = {{"m-1", "One"}, {"m-2", "Two"}};
const std::string kEarlierRecord = "{\n  \"key\": \"vn-old\",\n  \"model\": \"m-1\"\n}";
const std::string kNewRecord = "{\n  \"key\": \"vn-new\",\n  \"model\": \"m-2\"\n}";

// Removes everything under the home directory, so each run starts alike.
void clearHome(const ScopedHome& home) {
  for (const char* dir : {".velnor", ".continue"}) {
    std::error_code failed;
    std::filesystem::remove_all(home.join(dir), failed);
    ASSERT_FALSE(failed) << failed.message();
  }
}

TEST(WriteFailures, ConnectionSaveAndRemovalKeepTheEarlierRecordWhole) {
  ScopedHome home;
  const std::string record = currentState().connectionRecord("codex");
  for (std::optional<std::string> earlier :
       {std::optional<std::string>(), std::optional<std::string>(kEarlierRecord)}) {
    SCOPED_TRACE(earlier ? "over an earlier record" : "first save");
    const int steps = failEachWriteStep(
        [&] {
          clearHome(home);
          if (earlier) writeFile(record, *earlier, 0600);
        },
        [&] { return saveConnection(currentState(), support::tableClient("codex"), kBase, "vn-new", "m-2", kModels); },
        [&](const Status& result, const FailedStep&) {
          support::expectOneLineError(result);
          EXPECT_EQ(readFile(record), earlier);
          EXPECT_EQ(temporaryFiles(home.path()), std::vector<std::string>{});
        });
    EXPECT_GE(steps, 5);
    EXPECT_EQ(readFile(record), kNewRecord);
  }

  failEachWriteStep(
      [&] {
        clearHome(home);
        writeFile(record, kEarlierRecord, 0600);
        writeFile(currentState().launcherSettings("codex"), "{}", 0600);
      },
      [&] { return removeConnection(currentState(), support::tableClient("codex")); },
      [&](const Status& result, const FailedStep& failed) {
        if (failed.path == currentState().launcherSettings("codex")) {
          // A leftover settings file is rebuilt by the next run: not a failure.
          EXPECT_TRUE(result.ok());
          EXPECT_EQ(readFile(record), std::nullopt);
          return;
        }
        support::expectOneLineError(result);
        EXPECT_EQ(readFile(record), kEarlierRecord);
      });
  EXPECT_EQ(readFile(record), std::nullopt);
}

// The three files of the Continue protocol.
struct ContinueFiles {
  std::optional<std::string> profile, original, generated;
};

ContinueFiles continueFiles() {
  return {readFile(currentState().continueProfile()), readFile(currentState().continueOriginal()),
          readFile(currentState().continueGenerated())};
}

// What a failure may leave: the managed profile only with its copy, and the
// user's own profile either in place or kept in original.yaml; then a
// disconnect without failures puts the user's profile back and drops the backups.
void expectRestorable(const std::optional<std::string>& users) {
  const ContinueFiles left = continueFiles();
  const bool managedInPlace = left.profile && left.profile->rfind("# Managed by Velnor Connect.", 0) == 0;
  if (managedInPlace) {
    EXPECT_EQ(left.generated, left.profile) << "a managed profile without its generated copy";
    EXPECT_EQ(left.original, users.value_or("")) << "the user's profile is not kept";
  } else {
    EXPECT_EQ(left.profile, users);
  }
  Status restored = removeConnection(currentState(), support::tableClient("continue"));
  ASSERT_TRUE(restored.ok()) << restored.error().text();
  EXPECT_EQ(readFile(currentState().continueProfile()), users);
  EXPECT_EQ(readFile(currentState().continueOriginal()), std::nullopt);
  EXPECT_EQ(readFile(currentState().continueGenerated()), std::nullopt);
}

struct ContinueStart {
  const char* name;
  std::optional<std::string> users;  // the user's own profile, if any
  bool managed;                      // saved once already, with model m-1
};

const ContinueStart kStarts[] = {
    {"no profile, first save", std::nullopt, false},
    {"the user's profile, first save", "name: mine\nmodels: []\n", false},
    {"no profile, saved before", std::nullopt, true},
    {"the user's profile, saved before", "name: mine\nmodels: []\n", true},
};

// Lays out the start: the user's profile, then a first save without failures.
void layOut(const ScopedHome& home, const ContinueStart& start) {
  clearHome(home);
  if (start.users) writeFile(currentState().continueProfile(), *start.users, 0644);
  if (start.managed) {
    ASSERT_TRUE(saveConnection(currentState(), support::tableClient("continue"), kBase, "vn-old", "m-1", kModels).ok());
  }
}

TEST(WriteFailures, ContinueSaveAlwaysLeavesTheUsersProfileRestorable) {
  ScopedHome home;
  for (const ContinueStart& start : kStarts) {
    SCOPED_TRACE(start.name);
    const int steps = failEachWriteStep([&] { layOut(home, start); },
                                        [&] {
                                          return saveConnection(currentState(), support::tableClient("continue"), kBase,
                                                                "vn-new", "m-2", kModels);
                                        },
                                        [&](const Status& result, const FailedStep&) {
                                          support::expectOneLineError(result);
                                          EXPECT_EQ(temporaryFiles(home.path()), std::vector<std::string>{});
                                          expectRestorable(start.users);
                                        });
    EXPECT_GE(steps, 10);
    EXPECT_EQ(readFile(currentState().continueProfile()), continueProfile("vn-new", "m-2", kBase));
    expectRestorable(start.users);
  }
}

TEST(WriteFailures, ContinueDisconnectAlwaysLeavesTheUsersProfileRestorable) {
  ScopedHome home;
  for (const ContinueStart& start : kStarts) {
    if (!start.managed) continue;
    SCOPED_TRACE(start.name);
    failEachWriteStep([&] { layOut(home, start); },
                      [&] { return removeConnection(currentState(), support::tableClient("continue")); },
                      [&](const Status& result, const FailedStep& failed) {
                        if (failed.path == currentState().launcherSettings("continue")) {
                          EXPECT_TRUE(result.ok());  // a leftover settings file is harmless
                        } else {
                          support::expectOneLineError(result);
                        }
                        EXPECT_EQ(temporaryFiles(home.path()), std::vector<std::string>{});
                        expectRestorable(start.users);
                      });
    EXPECT_EQ(readFile(currentState().continueProfile()), start.users);
  }
}

TEST(WriteFailures, ASaveAfterAFailedOneNeverKeepsAManagedProfileAsTheUsers) {
  // The user's profile, a save, then a second save that fails at each step; a
  // third save without failures and a disconnect still bring the user's back.
  ScopedHome home;
  const ContinueStart start{"the user's profile, saved before", "name: mine\n", true};
  failEachWriteStep(
      [&] { layOut(home, start); },
      [&] { return saveConnection(currentState(), support::tableClient("continue"), kBase, "vn-new", "m-2", kModels); },
      [&](const Status&, const FailedStep&) {
        ASSERT_TRUE(
            saveConnection(currentState(), support::tableClient("continue"), kBase, "vn-3", "m-1", kModels).ok());
        EXPECT_EQ(readFile(currentState().continueOriginal()), start.users);
        expectRestorable(start.users);
      });
}

}  // namespace
}  // namespace velnor
