// Windows: the kernel copies between two open files only by name (CopyFile),
// so the bytes of two descriptors go through the buffer.
#include "base/byte_copy.h"
#include "base/file_faults.h"
#include "base/system_error.h"

namespace velnor {

Status copyDescriptorBytes(int in, int out, std::int64_t limit, const std::string& source, const std::string& target,
                           std::int64_t, const CopyCheck& check) {
  if (int injected = injectedFailure(FileStep::Write, target)) return systemError("write", target, injected);
  return copyThroughBuffer(in, out, limit, source, target, check);
}

}  // namespace velnor
