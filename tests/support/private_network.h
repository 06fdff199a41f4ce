#pragma once
// A network namespace of the test process's own, whose only interface is an
// enabled loopback: servers started there (the service stand-in on the test
// build's fixed candidate ports) are reached only from there, and nothing else
// on the machine that holds those ports is reached at all.

#include <optional>
#include <string>

#include "base/error.h"

namespace velnor::support {

// Moves the calling thread, and every thread and child process it starts from
// then on, into a new network namespace. As root that is all; otherwise a user
// namespace is made with it, mapping only the caller's own user and group to
// themselves, and every capability is dropped once the loopback is up, so that
// file permissions and identities behave as outside. That needs a process with
// one thread. Fails where the system can make neither (not Linux, or user
// namespaces not allowed).
Status enterPrivateNetwork();

// enterPrivateNetwork for the whole process, the first time it is called (the
// test programs' shared main calls it before any thread starts); afterwards the
// result of that one call.
const Status& enterPrivateNetworkOnce();

// Why this process is not in a private network of its own (enterPrivateNetworkOnce
// failed or was never called), as a test that starts the stand-in on a candidate
// port skips with it; nothing when it is.
std::optional<std::string> noPrivateNetwork();

// Moves the calling thread, and what it starts from then on, into a mount
// namespace of its own in which /etc/resolv.conf names 127.0.0.1 as the only
// name server, so that every name a program looks up there is asked of a
// NameServer (name_server.h) listening on port 53. Call it after
// enterPrivateNetwork: outside a private network it would take the machine's
// names away from the thread's programs.
Status usePrivateNameServer();

}  // namespace velnor::support
