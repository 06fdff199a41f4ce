#include "store/temporary_file.h"

namespace velnor {

Result<TemporaryFile> TemporaryFile::create(const std::string& dir, std::string_view prefix) {
  Result<NewFile> file = NewFile::create(dir, {.prefix = prefix, .suffix = TempSuffix::number});
  if (!file) return file.error();
  return TemporaryFile(std::move(*file));
}

Status TemporaryFile::writeAndClose(std::string_view bytes) {
  // The content reaches the disk before a name is given to it.
  if (Status s = file_.writeWhole(bytes, /*flush=*/true); !s) return s;
  return file_.close();
}

}  // namespace velnor
