/*
 * Runs an operation over and over, breaking a different file write on each round, until a round
 * gets through with nothing broken. The fault hook is the link between the two sides: it counts
 * the operation's write steps, fails the chosen one and records it for the check. The remaining
 * functions serve such checks, by naming a step, finding leftover temporary files and testing the
 * error text.
 */
#include "support/write_failures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "base/directory_listing.h"

namespace velnor::support {

namespace {

// More write steps than any operation of the program takes.
constexpr int kStepLimit = 200;

// `relative` is empty or starts with a slash, so it can be appended to `root`; substr(1) drops
// that slash from the reported path.
void collectTemporary(const std::string& root, const std::string& relative, std::vector<std::string>& found) {
  Result<std::vector<DirectoryEntry>> entries = listDirectory(root + relative);
  // A directory that cannot be listed adds nothing, so a missing root gives an empty result.
  if (!entries) return;
  for (const DirectoryEntry& entry : *entries) {
    const std::string path = relative + "/" + entry.name;
    if (entry.name.rfind(".velnor-", 0) == 0) found.push_back(path.substr(1));
    if (entry.kind == EntryKind::Directory) collectTemporary(root, path, found);
  }
}

}  // namespace

int failEachWriteStep(const std::function<void()>& prepare, const std::function<Status()>& operation,
                      const std::function<void(const Status& result, const FailedStep& failed)>& check) {
  for (int target = 0; target < kStepLimit; ++target) {
    prepare();
    if (::testing::Test::HasFatalFailure()) return target;
    int seen = 0;
    std::optional<FailedStep> failed;
    setFileFaultHook([&](FileStep step, const std::string& path) {
      // With target 2, the calls that see 0 and 1 pass and the third fails. Later steps pass
      // again, so the operation can still clean up.
      if (seen++ != target) return 0;
      failed = FailedStep{target, step, path};
      return EIO;
    });
    Status result = operation();
    // The hook refers to locals of this round and must be gone before they are.
    setFileFaultHook({});
    // An operation with five steps uses targets 0 to 4; target 5 is never reached, so 5 is
    // returned.
    if (!failed) {
      EXPECT_TRUE(result.ok()) << "the run without a failed step: " << result.error().text();
      return target;
    }
    SCOPED_TRACE("write step " + std::to_string(target) + ": " + stepName(failed->step) + " " + failed->path);
    check(result, *failed);
    if (::testing::Test::HasFatalFailure()) return target;
  }
  ADD_FAILURE() << "the operation took more than " << kStepLimit << " write steps";
  return kStepLimit;
}

std::string stepName(FileStep step) {
  switch (step) {
    case FileStep::MakeDirectory:
      return "mkdir";
    case FileStep::Create:
      return "create";
    case FileStep::Write:
      return "write";
    case FileStep::Sync:
      return "fsync";
    case FileStep::Close:
      return "close";
    case FileStep::Rename:
      return "rename";
    case FileStep::Exchange:
      return "exchange";
    case FileStep::Link:
      return "link";
    case FileStep::Remove:
      return "remove";
    case FileStep::Commit:
      return "commit";
  }
  return "?";
}

std::vector<std::string> temporaryFiles(const std::string& root) {
  std::vector<std::string> found;
  collectTemporary(root, "", found);
  return found;
}

void expectOneLineError(const Status& result) {
  ASSERT_FALSE(result.ok()) << "the failure was reported as a success";
  const std::string& text = result.error().text();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

}  // namespace velnor::support
