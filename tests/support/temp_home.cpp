/*
 * Gives tests real files to work on and takes them away again. A ScopedHome owns a TempDir and
 * points HOME at it, so code that looks HOME up while the object lives, as currentState is meant
 * to, lands in the temporary tree. HOME belongs to the whole process, so objects that overlap must
 * be destroyed in reverse order for the first value to come back.
 */
#include "support/temp_home.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace velnor::support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable string;
  // an empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velnor-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep file-system errors from throwing out of the destructor.
  std::error_code ec;
  // Tests may leave read-only directories behind; open them up so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so the second test keeps chmod away from a directory outside the
    // tree. The mode changes before the iterator steps on and opens the directory.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::join(std::string_view relative) const { return path_ + "/" + std::string(relative); }

ScopedHome::ScopedHome() {
  // An empty optional means HOME was unset, which differs from set but empty.
  if (const char* old = std::getenv("HOME")) previous_ = old;
  ::setenv("HOME", dir_.path().c_str(), 1);
}

ScopedHome::~ScopedHome() {
  if (previous_) ::setenv("HOME", previous_->c_str(), 1);
  else ::unsetenv("HOME");
}

void writeFile(const std::string& path, std::string_view content, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a late write error shows in the check below.
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
  // The mode is set explicitly because the umask limits a new file's mode and an existing file
  // keeps its own.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << "cannot chmod " << path;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int modeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

StateDir currentState() {
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) ADD_FAILURE() << state.error().text();
  return state ? *state : StateDir("/nonexistent-home");
}

}  // namespace velnor::support
