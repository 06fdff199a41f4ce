#include "base/byte_copy.h"
#include "base/file_faults.h"
#include "base/system_error.h"

namespace velnor {

// macOS has no descriptor-to-descriptor copy bounded by a length: the bytes go
// through the buffer.
Status copyDescriptorBytes(int in, int out, std::int64_t limit, const std::string& source, const std::string& target,
                           std::int64_t, const CopyCheck& check) {
  if (int injected = injectedFailure(FileStep::Write, target)) return systemError("write", target, injected);
  return copyThroughBuffer(in, out, limit, source, target, check);
}

}  // namespace velnor
