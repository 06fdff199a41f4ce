#include "store/private_file.h"

#include "base/fs.h"
#include "base/new_file.h"
#include "base/path.h"

namespace velnor {

Status writePrivate(const std::string& path, std::string_view bytes) {
  const std::string dir = dirName(path);
  if (Status s = makeDirs(dir, 0700); !s.ok()) return s;

  if (auto info = lstatPath(path); info.ok() && info->isLink) return Error(std::string(kLinkRefused));

  Result<NewFile> temporary = NewFile::create(dir, {.prefix = ".velnor-"});
  if (!temporary) return temporary.error();
  // After a power cut the target holds the old or the new bytes, never an empty file.
  if (Status s = temporary->writeWhole(bytes, /*flush=*/true); !s) return s;
  if (Status s = temporary->close(); !s) return s;
  if (Status s = temporary->publishReplacing(path); !s) return s;
  // The rename itself lives in the directory; a failure to flush it leaves the
  // new file in place, which is still a successful save.
  (void)syncDirectory(dir);
  return {};
}

Status makePrivateDir(const std::string& dir) {
  // A link is looked at before anything is made, so nothing is made through it.
  if (auto info = lstatPath(dir); info.ok() && !info->isDir) return Error(std::string(kFolderRefused));
  if (Status s = makeDirs(dir, 0700); !s.ok()) return s;
  Result<FileInfo> info = lstatPath(dir);
  if (!info) return info.error();
  if (!info->isDir) return Error(std::string(kFolderRefused));
  if ((info->mode & 0077) != 0) return changeMode(dir, 0700);
  return {};
}

Status writeJSON(const std::string& path, const json::Value& value) {
  return writePrivate(path, json::encode(value, json::Style::Indented));
}

}  // namespace velnor
