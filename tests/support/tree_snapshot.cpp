/*
 * Flattens a directory tree into a map of strings, so that two snapshots can be compared entry by
 * entry. snapshotInto recurses depth first and hands each directory's key down as the prefix of
 * its children's keys.
 */
#include "support/tree_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/temp_home.h"

namespace velnor::support {

namespace {

void snapshotInto(const std::string& dir, const std::string& relative, std::map<std::string, std::string>& out) {
  for (const std::string& name : listDir(dir)) {
    const std::string path = dir + "/" + name;
    const std::string key = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    // The entry may have gone since listDir read its name.
    if (::lstat(path.c_str(), &st) != 0) {
      out[key] = "vanished";
      continue;
    }
    // The bits are printed in decimal: 0755 appears as 493.
    const std::string mode = std::to_string(st.st_mode & 07777);
    if (S_ISDIR(st.st_mode)) {
      out[key] = "dir " + mode;
      snapshotInto(path, key, out);
    } else if (S_ISREG(st.st_mode)) {
      out[key] = "file " + mode + " " + readFile(path).value_or("<unreadable>");
    } else if (S_ISLNK(st.st_mode)) {
      std::vector<char> target(4096);
      ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      // readlink adds no terminating zero, so its result sets the length; a failure gives an empty
      // target.
      out[key] = "link " + std::string(target.data(), n < 0 ? 0 : static_cast<std::size_t>(n));
    } else {
      out[key] = "special " + mode;
    }
  }
}

}  // namespace

std::map<std::string, std::string> snapshotTree(const std::string& root) {
  std::map<std::string, std::string> out;
  snapshotInto(root, "", out);
  return out;
}

}  // namespace velnor::support
