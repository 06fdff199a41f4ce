#pragma once
// Temporary directories and homes for tests: real files, removed afterwards.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/state_dir.h"

namespace velnor::support {

// A fresh directory under the system's temporary directory (TMPDIR; on Windows
// TEMP), removed with all its content when the object is destroyed. On Windows
// its path has "/" between its elements.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative path.
  std::string join(std::string_view relative) const;

 private:
  std::string path_;
};

// Points HOME (on Windows USERPROFILE) at a fresh temporary directory for the
// lifetime of the object and restores the earlier value afterwards.
class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  const std::string& path() const { return dir_.path(); }
  std::string join(std::string_view relative) const { return dir_.join(relative); }

 private:
  TempDir dir_;
  std::optional<std::string> previous_;
};

// The state directory of the current HOME (a ScopedHome's while one lives).
StateDir currentState();

// Sets the permission bits of `path`, following links; fails the test when it
// cannot. On Windows, which has no such bits, a mode without the owner's write
// bit makes the file read-only, any other leaves it writable.
void setMode(const std::string& path, mode_t mode);

// Writes a file, creating missing parent directories (0755). Fails the test on error.
void writeFile(const std::string& path, std::string_view content, mode_t mode = 0644);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Permission bits of a path (not following a final link); -1 when missing. On
// Windows the bits that base/fs.h reports for its access list.
int modeOf(const std::string& path);

// Names in a directory, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& path);

}  // namespace velnor::support
