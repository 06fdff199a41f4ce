#pragma once
// Saving and removing a client's connection: the one save and the one removal
// that both the command line and the wizard use.

#include <string_view>
#include <vector>

#include "base/error.h"
#include "service/catalogue.h"
#include "store/clients.h"
#include "store/state_dir.h"

namespace velnor {

// The user's Continue profile could not be put back (it was edited by hand, or
// reading or writing it failed), so the connection was kept.
extern const Sentinel errContinueKept;

// Saves the client's connection once `modelId` is found in `models` (the client's
// filtered catalogue) and modelIdValid accepts it; installs the Continue profile
// for a client with a managed profile; refuses a client whose save the table
// refuses.
Status saveConnection(const StateDir& state, const ClientInfo& client, std::string_view base, std::string_view key,
                      std::string_view modelId, const std::vector<Model>& models);

// Writes the client's files (called by saveConnection only).
Status setupFiles(const StateDir& state, const ClientInfo& client, std::string_view key, std::string_view modelId,
                  std::string_view base);

// Disconnects the client: puts the user's own Continue profile back first (an
// errContinueKept error, changing nothing, when that fails), then deletes the
// launcher's copy of the key where a client reads it from a file of its own
// (Cline's provider settings), the client's connection record and its launcher
// settings. A key file or record that cannot be deleted (other than missing)
// stops it with "не удалось удалить настройки", the record kept.
Status removeConnection(const StateDir& state, const ClientInfo& client);

}  // namespace velnor
