#pragma once
// Moves the calling thread, and every thread and child process it starts from
// then on, into a network namespace of its own whose only interface is an
// enabled loopback. Programs run there reach nothing but servers started there.

#include "base/error.h"

namespace velnor::support {

// Fails where the system cannot make one (not Linux, or not root).
Status enterPrivateNetwork();

// Moves the calling thread, and what it starts from then on, into a mount
// namespace of its own in which /etc/resolv.conf names 127.0.0.1 as the only
// name server, so that every name a program looks up there is asked of a
// NameServer (name_server.h) listening on port 53. Call it after
// enterPrivateNetwork: outside a private network it would take the machine's
// names away from the thread's programs.
Status usePrivateNameServer();

}  // namespace velnor::support
