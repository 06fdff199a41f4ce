// Windows: a folder of a random name under TEMP, USERPROFILE for the home,
// and the read-only attribute for the permission bits.
#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/fs.h"
#include "base/random.h"
#include "base/win32.h"
#include "support/temp_home.h"

namespace velnor::support {

namespace {

// Without a value the variable is deleted, which is what a null pointer asks of
// SetEnvironmentVariableW.
void setVariable(const char* name, const std::optional<std::string>& value) {
  ::SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

}  // namespace

TempDir::TempDir() {
  std::string base = environmentVariable("TEMP").value_or("C:/Windows/Temp");
  // join() adds "/", so the base is brought to the same form: C:\Temp becomes C:/Temp.
  std::replace(base.begin(), base.end(), '\\', '/');
  Result<std::string> name = randomHex(8);
  if (!name) ADD_FAILURE() << name.error().text();
  path_ = base + "/velnor-test-" + (name ? *name : "none");
  if (!::CreateDirectoryW(widen(path_).c_str(), nullptr)) ADD_FAILURE() << "cannot make " << path_;
}

ScopedHome::ScopedHome() {
  // The earlier value must be read before the variable is changed; if there was none, the
  // destructor deletes the variable.
  previous_ = environmentVariable("USERPROFILE");
  setVariable("USERPROFILE", dir_.path());
}

ScopedHome::~ScopedHome() { setVariable("USERPROFILE", previous_); }

void setMode(const std::string& path, mode_t mode) {
  const std::wstring wide = widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "cannot find " << path;
  // Only the owner's write bit, 0200, decides: 0644 clears the read-only attribute and 0444 sets
  // it. The file's other attributes are kept.
  const DWORD wanted =
      (mode & 0200) != 0 ? attributes & ~FILE_ATTRIBUTE_READONLY : attributes | FILE_ATTRIBUTE_READONLY;
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), wanted)) << "cannot set the attributes of " << path;
}

int modeOf(const std::string& path) {
  Result<FileInfo> info = lstatPath(path);
  return info ? static_cast<int>(info->mode) : -1;
}

}  // namespace velnor::support
