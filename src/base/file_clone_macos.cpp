#include <cerrno>
#include <fcntl.h>
#include <sys/clonefile.h>
#include <sys/stat.h>

#include "base/file_clone.h"
#include "base/new_file.h"
#include "base/path.h"
#include "base/system_error.h"

namespace velnor {

std::optional<Result<bool>> cloneFileIfAbsent(int in, const std::string& target, std::string_view prefix) {
  // The clone is made from the source's open descriptor, which was checked to
  // be a regular file: a link or a directory put in its place meanwhile is
  // never cloned.
  int refused = 0;
  Result<NewFile> clone = NewFile::createBy(dirName(target), {.prefix = prefix, .suffix = TempSuffix::token},
                                            "clonefile", [in, &refused](const std::string& path) {
                                              const int err =
                                                  ::fclonefileat(in, AT_FDCWD, path.c_str(), 0) == 0 ? 0 : errno;
                                              if (cloneRefused(err)) refused = err;
                                              return err;
                                            });
  if (refused != 0) return std::nullopt;
  if (!clone.ok()) return Result<bool>(clone.error());
  // A clone keeps the source's mode; the copy is private.
  if (::fchmodat(AT_FDCWD, clone->name().c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0) {
    return Result<bool>(systemError("chmod", clone->name(), errno));
  }
  return clone->publishIfAbsent(target);
}

}  // namespace velnor
