#include "history/byte_copy.h"

namespace velnor {

// macOS has no descriptor-to-descriptor copy bounded by a length: the bytes go
// through the buffer.
Status copyDescriptorBytes(int in, int out, std::int64_t limit, const std::string& source, const std::string& target,
                           std::int64_t, const CopyCheck& check) {
  return copyThroughBuffer(in, out, limit, source, target, check);
}

}  // namespace velnor
