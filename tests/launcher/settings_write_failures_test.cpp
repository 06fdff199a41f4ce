// The launcher's settings file, written before Claude Code starts, with each of
// its write steps failing in turn: the earlier settings stay whole, no temporary
// file is left, the error is one line, and the client is not started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launch.h"
#include "store/connection_record.h"
#include "support/temp_home.h"
#include "support/write_failures.h"

namespace velnor {
namespace {

using support::currentState;
using support::readFile;
using support::writeFile;

// Puts `dir` alone on PATH for the lifetime of the object.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& dir) {
    if (const char* old = std::getenv("PATH")) previous_ = old;
    ::setenv("PATH", dir.c_str(), 1);
  }
  ~ScopedPath() {
    if (previous_) ::setenv("PATH", previous_->c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  std::optional<std::string> previous_;
};

TEST(SettingsWriteFailures, EarlierSettingsStayWholeAndTheClientDoesNotStart) {
  support::ScopedHome home;
  support::TempDir bin;
  const std::string started = bin.join("started");
  writeFile(bin.join("claude"), "#!/bin/sh\n: > '" + started + "'\n", 0755);
  ScopedPath path(bin.path());
  const std::string settings = currentState().launcherSettings("claude");
  const std::string earlier = "{\"earlier\": true}";

  const int steps = support::failEachWriteStep(
      [&] {
        writeFile(settings, earlier, 0600);
        ASSERT_TRUE(writeConnectionRecord(currentState().connectionRecord("claude"),
                                          ConnectionRecord{"vn-key", "claude-opus-4-5"})
                        .ok());
        ::unlink(started.c_str());
      },
      [&] { return launch(findClient("claude"), {}); },
      [&](const Status& result, const support::FailedStep&) {
        support::expectOneLineError(result);
        EXPECT_EQ(readFile(settings), earlier);
        EXPECT_EQ(support::temporaryFiles(home.path()), std::vector<std::string>{});
        EXPECT_EQ(readFile(started), std::nullopt);
      });
  EXPECT_GE(steps, 5);
  EXPECT_EQ(readFile(started), "");
  EXPECT_NE(readFile(settings), earlier);
}

}  // namespace
}  // namespace velnor
