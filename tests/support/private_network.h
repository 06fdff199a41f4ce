#pragma once
// Moves the calling thread, and every thread and child process it starts from
// then on, into a network namespace of its own whose only interface is an
// enabled loopback. Programs run there reach nothing but servers started there.

#include "base/error.h"

namespace velnor::support {

// Fails where the system cannot make one (not Linux, or not root).
Status enterPrivateNetwork();

}  // namespace velnor::support
