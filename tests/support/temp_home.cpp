/*
 * Removes, writes, reads and lists real files for tests and finds the state directory of the
 * current home. writeFile() and currentState() fail the running test on an error, while readFile()
 * returns nothing, and listDir() and the removal of a TempDir report no error.
 */
#include "support/temp_home.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace velnor::support {

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; open them up so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The directory is opened up before the iterator steps into it. Links are left out because
    // permissions() follows them and could change something outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::join(std::string_view relative) const { return path_ + "/" + std::string(relative); }

void writeFile(const std::string& path, std::string_view content, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so the check below also sees a late write error. The mode comes
  // last: 0444 set earlier could block the writing.
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
  setMode(path, mode);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

StateDir currentState() {
  Result<StateDir> state = StateDir::fromEnvironment();
  if (!state) ADD_FAILURE() << state.error().text();
  return state ? *state : StateDir("/nonexistent-home");
}

}  // namespace velnor::support
