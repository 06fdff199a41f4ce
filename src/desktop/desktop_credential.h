#pragma once
// The credential helper: the desktop applications run `velnor desktop credential
// CLIENT` through a pipe whenever they need the key, and read it from its output.

#include "base/error.h"
#include "base/writer.h"
#include "store/clients.h"
#include "store/state_dir.h"

namespace velnor {

// Fails unless `fd` (standard output) is a pipe or a socket, so the key is never
// shown on a terminal or written into a file.
Status requireDesktopCredentialPipe(int fd);

// Writes the client's saved key and one line feed to `out`; nothing else is
// looked at and the service is not contacted. Error: "ключ Velnor отсутствует
// или недействителен" when there is no record or its key is not a valid key.
Status desktopCredential(const StateDir& state, const ClientInfo& client, Writer& out);

}  // namespace velnor
