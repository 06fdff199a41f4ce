#pragma once
// The number of descriptors the wizard may hold open at once, and the sockets
// the programs it starts must not inherit.

#include <cstdint>

namespace velnor {

// Raises the soft limit on open descriptors to the hard limit, as the wizard
// holds a socket for every browser connection. Failing to raise it changes
// nothing: the server then makes room by closing idle connections sooner.
// Windows has no such limit: there this does nothing.
void raiseDescriptorLimit();

// Keeps the open socket `socket` (the system's handle of it: a descriptor on
// POSIX, a SOCKET on Windows) from every program started from now on.
void keepFromChildren(std::intptr_t socket);

}  // namespace velnor
