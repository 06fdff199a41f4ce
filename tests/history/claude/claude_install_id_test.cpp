/*
 * Checks how the Claude install id is read, generated and stored. The reading cases hand
 * readClaudeInstallID files made on the spot; the tenancy cases go through claudeVelnorTenancy,
 * which creates ant-did in the app data directory when there is none and otherwise returns the id
 * already stored there. Tree snapshots around a call show that an existing file stays untouched,
 * and a file fault hook records the order of the disk steps or makes one of them fail.
 */
#include "history/claude/claude_install_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "base/base64.h"
#include "base/file_faults.h"
#include "history/claude/claude_names.h"
#include "support/temp_home.h"
#include "support/tree_snapshot.h"

namespace velnor {
namespace {

using support::TempDir;

// The same UUID in both cases: content written in the upper-case form has to come back as
// kLowerID.
constexpr std::string_view kUpperID = "0A1B2C3D-0000-4000-8000-00000000000A";
constexpr std::string_view kLowerID = "0a1b2c3d-0000-4000-8000-00000000000a";

TEST(ClaudeInstallID, ReadsBase64OfAUUID) {
  TempDir dir;
  // Whitespace is tolerated both inside the encoded text and around it. The last two rows pin the
  // size limit: 256 spaces are still judged as content and fail as a UUID, while 257 get the
  // plain-file error.
  const struct {
    std::string content;
    std::string result;  // the id, or the error text
  } cases[] = {
      {encodeBase64(kLowerID), std::string(kLowerID)},
      {encodeBase64(std::string(kUpperID) + "\n"), std::string(kLowerID)},
      {"  " + encodeBase64(kLowerID) + "\r\n", std::string(kLowerID)},
      {"", "Claude install id is not a UUID"},
      {"not base64!", "Claude install id is not a UUID"},
      {encodeBase64("0a1b2c3d-0000-4000-8000"), "Claude install id is not a UUID"},
      {std::string(kLowerID), "Claude install id is not a UUID"},
      {std::string(256, ' '), "Claude install id is not a UUID"},
      {std::string(257, ' '), "Claude install id is not a plain file"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.join("ant-did");
    ::unlink(path.c_str());
    support::writeFile(path, c.content);
    auto id = readClaudeInstallID(path);
    EXPECT_EQ(id.ok() ? *id : id.error().text(), c.result) << c.content;
  }
}

TEST(ClaudeInstallID, OnlyAPlainFileIsRead) {
  TempDir dir;
  support::writeFile(dir.join("real"), encodeBase64(kLowerID));
  // The link points at a valid id, so its refusal can only come from the file type.
  ASSERT_EQ(::symlink(dir.join("real").c_str(), dir.join("link").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.join("dir").c_str(), 0700), 0);
  // Nothing ever writes to this pipe, so a reader that opened it in blocking mode would hang the
  // test.
  ASSERT_EQ(::mkfifo(dir.join("pipe").c_str(), 0600), 0);
  for (const char* name : {"link", "dir", "pipe"}) {
    auto id = readClaudeInstallID(dir.join(name));
    ASSERT_FALSE(id.ok()) << name;
    EXPECT_EQ(id.error().text(), "Claude install id is not a plain file") << name;
  }
  // A missing file has its own error, apart from an unusable one, so a caller can tell when an id
  // may be created.
  auto missing = readClaudeInstallID(dir.join("none"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(errNotExist));
}

TEST(ClaudeInstallID, NewUUIDsAreVersionFourAndRandom) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto fresh = newUUID();
    ASSERT_TRUE(fresh.ok());
    const std::string id = *fresh;
    ASSERT_TRUE(isUUID(id)) << id;
    // Index 14 (8+1+4+1) is the first digit of the third group, the version. Index 19 starts the
    // fourth group, where the variant bits 10 allow just 8, 9, a or b.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    // isUUID accepts upper case too, so lower case needs its own check.
    EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(ClaudeInstallID, TenancyCreatesTheFileOnceAndKeepsIt) {
  TempDir dir;
  // Neither directory exists yet, so the call has to create the parent as well.
  const std::string appData = dir.join("desktop/Claude-3p");
  auto first = claudeVelnorTenancy(appData);
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(first->organisationID, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(support::modeOf(appData), 0700);
  EXPECT_EQ(support::modeOf(appData + "/ant-did"), 0600);
  auto stored = support::readFile(appData + "/ant-did");
  ASSERT_TRUE(stored.has_value());
  // 36 characters of UUID encode to 36 / 3 * 4 = 48, which leaves no room for padding or a final
  // newline.
  EXPECT_EQ(stored->size(), 48u);
  EXPECT_EQ(decodeBase64(*stored), first->installID);

  const auto before = support::snapshotTree(appData);
  auto second = claudeVelnorTenancy(appData);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->installID, first->installID);
  EXPECT_EQ(support::snapshotTree(appData), before);
}

TEST(ClaudeInstallID, IsFlushedBeforeItIsPublished) {
  // After a power cut an empty published id would stop every later import: the
  // content reaches the disk before the file gets its name, and a failed
  // flush publishes nothing.
  TempDir dir;
  const std::string appData = dir.join("Claude-3p");
  std::vector<FileStep> steps;
  // Returning 0 lets a step go ahead; an errno value, as in the second half of this test, makes it
  // fail.
  setFileFaultHook([&](FileStep step, const std::string&) {
    steps.push_back(step);
    return 0;
  });
  auto tenancy = claudeVelnorTenancy(appData);
  // Cleared before the assertions: a failing ASSERT returns from the test, and the hook would
  // still refer to the destroyed vector.
  setFileFaultHook({});
  ASSERT_TRUE(tenancy.ok()) << tenancy.error().text();
  auto sync = std::find(steps.begin(), steps.end(), FileStep::Sync);
  auto link = std::find(steps.begin(), steps.end(), FileStep::Link);
  ASSERT_NE(sync, steps.end());
  ASSERT_NE(link, steps.end());
  EXPECT_LT(sync, link);

  TempDir failing;
  setFileFaultHook([](FileStep step, const std::string&) { return step == FileStep::Sync ? EIO : 0; });
  auto refused = claudeVelnorTenancy(failing.join("Claude-3p"));
  setFileFaultHook({});
  EXPECT_FALSE(refused.ok());
  // The listing must be empty, so a leftover temporary file would fail the test just like a
  // published ant-did.
  EXPECT_EQ(support::listDir(failing.join("Claude-3p")), std::vector<std::string>{});
}

TEST(ClaudeInstallID, AnUpperCaseFileIsUsedAndNotRewritten) {
  TempDir dir;
  // Differs from a freshly created file in case, in the encoded newline and in mode 0644 instead
  // of 0600. Only the returned id is lower-cased.
  support::writeFile(dir.join("Claude-3p/ant-did"), encodeBase64(std::string(kUpperID) + "\n"), 0644);
  const auto before = support::snapshotTree(dir.path());
  auto tenancy = claudeVelnorTenancy(dir.join("Claude-3p"));
  ASSERT_TRUE(tenancy.ok());
  EXPECT_EQ(tenancy->installID, kLowerID);
  EXPECT_EQ(support::snapshotTree(dir.path()), before);
}

}  // namespace
}  // namespace velnor
