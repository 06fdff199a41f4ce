// Windows: sockets are not counted against a limit of open descriptors, and a
// handle is kept from children by clearing its inheritance flag.
#include <windows.h>

#include "process/descriptor_limit.h"

namespace velnor {

void raiseDescriptorLimit() {}

void keepFromChildren(std::intptr_t socket) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace velnor
