// macOS: arc4random_buf draws from the kernel's cryptographically secure
// source and cannot fail.
#include <stdlib.h>  // arc4random_buf

#include "base/random.h"

namespace velnor {

Status secureRandom(void* buffer, std::size_t size) {
  arc4random_buf(buffer, size);
  return {};
}

}  // namespace velnor
