// The home on Windows is the user profile folder, where the clients keep their
// files, with "/" between its elements like every path of the program.
#include "store/state_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/win32.h"

namespace velnor {
namespace {

// Sets USERPROFILE (unset for nothing) while it lives.
class ScopedProfile {
 public:
  explicit ScopedProfile(const char* value) : previous_(environmentVariable("USERPROFILE")) {
    ::SetEnvironmentVariableW(L"USERPROFILE", value == nullptr ? nullptr : widen(value).c_str());
  }
  ~ScopedProfile() { ::SetEnvironmentVariableW(L"USERPROFILE", previous_ ? widen(*previous_).c_str() : nullptr); }

 private:
  std::optional<std::string> previous_;
};

TEST(StateDirWindows, TheHomeIsTheUserProfileFolder) {
  ScopedProfile profile("C:\\Users\\Пользователь");
  Result<StateDir> state = StateDir::fromEnvironment();
  ASSERT_TRUE(state.ok()) << state.error().text();
  EXPECT_EQ(state->home(), "C:/Users/Пользователь");
  EXPECT_EQ(state->connectionRecord("codex"), "C:/Users/Пользователь/.velnor/codex/connection.json");
  EXPECT_EQ(state->continueProfile(), "C:/Users/Пользователь/.continue/config.yaml");
}

TEST(StateDirWindows, WithoutUserProfileTheSystemsRecordOfTheProfileServes) {
  ScopedProfile profile(nullptr);
  Result<StateDir> state = StateDir::fromEnvironment();
  ASSERT_TRUE(state.ok()) << state.error().text();
  EXPECT_FALSE(state->home().empty());
  EXPECT_EQ(state->home().find('\\'), std::string::npos) << state->home();
}

}  // namespace
}  // namespace velnor
