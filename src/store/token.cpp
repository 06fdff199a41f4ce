/*
 * Two hex digits per byte turn 32 bytes into 64 characters.
 */
#include "store/token.h"

#include "base/random.h"

namespace velnor {

Result<std::string> token() { return randomHex(32); }

}  // namespace velnor
