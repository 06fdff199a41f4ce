#include "launcher/launch_files.h"

#include "base/fs.h"
#include "store/private_file.h"

namespace velnor {

namespace {

// True when `path` is already a private regular file (not a link) holding
// exactly `bytes`: writing it again would change nothing but cost two flushes
// to stable storage on every start of the client.
bool alreadyInPlace(const LaunchFile& file) {
  Result<FileInfo> info = lstatPath(file.path);
  if (!info || !info->isRegular || (info->mode & 07777) != 0600) return false;
  if (static_cast<std::size_t>(info->size) != file.bytes.size()) return false;
  Result<std::string> bytes = readFile(file.path);
  return bytes.ok() && *bytes == file.bytes;
}

}  // namespace

Status writeLaunchFiles(const LaunchPlan& plan) {
  for (const std::string& dir : plan.privateDirs) {
    if (Status s = makePrivateDir(dir); !s) return s;
  }
  for (const LaunchFile& file : plan.files) {
    if (alreadyInPlace(file)) continue;
    if (Status s = writePrivate(file.path, file.bytes); !s) return s;
  }
  return {};
}

}  // namespace velnor
