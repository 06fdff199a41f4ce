#include "base/file_clone.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(CloneRefused, FallsBackOnlyWhereTheByteCopyCanStillSucceed) {
  struct Case {
    int err;
    bool refused;
  };
  const Case cases[] = {
      // This file cannot be cloned there: the bytes are copied instead.
      {ENOTSUP, true},
      {EOPNOTSUPP, true},
      {EXDEV, true},
      {ENOSYS, true},
      {EINVAL, true},
      {EPERM, true},
      // Failures a byte copy into the same directory meets as well.
      {EACCES, false},
      {EROFS, false},
      {ENOSPC, false},
      {EDQUOT, false},
      {EIO, false},
      {ENOENT, false},
      {ENOTDIR, false},
      {ENAMETOOLONG, false},
      {EMFILE, false},
      // A taken temporary name is drawn again before the decision is asked.
      {EEXIST, false},
      {0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloneRefused(c.err), c.refused) << c.err << " " << std::strerror(c.err);
  }
}

}  // namespace
}  // namespace velnor
