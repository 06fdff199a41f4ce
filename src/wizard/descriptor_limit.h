#pragma once
// The number of descriptors the wizard may hold open at once.

namespace velnor {

// Raises the soft limit on open descriptors to the hard limit, as the wizard
// holds a socket for every browser connection. Failing to raise it changes
// nothing: the server then makes room by closing idle connections sooner.
void raiseDescriptorLimit();

}  // namespace velnor
