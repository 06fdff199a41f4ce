// Windows: sockets are not counted against a limit of open descriptors, and a
// handle is kept from children by clearing its inheritance flag.
#include <windows.h>

#include "process/descriptor_limit.h"

namespace velnor {

void raiseDescriptorLimit() {}

void keepFromChildren(std::intptr_t socket) {
  // A SOCKET is a handle, handed over as a number.
  const auto handle = reinterpret_cast<HANDLE>(socket);  // NOLINT(performance-no-int-to-ptr)
  ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace velnor
