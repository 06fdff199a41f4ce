// POSIX: mkdtemp under TMPDIR, HOME, and the permission bits themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace velnor::support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velnor-test-XXXXXX";
  // mkdtemp replaces the six X in place, so path_ is taken from the pattern after the call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

ScopedHome::ScopedHome() {
  if (const char* old = std::getenv("HOME")) previous_ = old;
  ::setenv("HOME", dir_.path().c_str(), 1);
}

ScopedHome::~ScopedHome() {
  // An unset HOME is unset again, not left empty.
  if (previous_) ::setenv("HOME", previous_->c_str(), 1);
  else ::unsetenv("HOME");
}

void setMode(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << "cannot chmod " << path;
}

int modeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  // The mask drops the file type and keeps the setuid, setgid and sticky bits: 0100644 gives 0644.
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace velnor::support
