#pragma once
// The desktop integration: preparing and opening Claude Desktop and Codex
// Desktop on their isolated profiles, and the credential helper they run.
//
// - prepare (Claude only): writes ~/.velnor/claude/Velnor.json, a gateway
//   configuration the user imports into Claude Desktop, and prints its path;
// - open: writes the isolated profile ~/.velnor/<client>/desktop, imports the
//   user's history into it and opens the application on it; prints nothing;
// - credential: prints the saved key for the application (see desktop_credential.h).

#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/writer.h"
#include "service/catalogue.h"
#include "store/clients.h"
#include "store/official_homes.h"
#include "store/state_dir.h"

namespace velnor {

enum class DesktopAction { prepare, open, credential };

// Only Claude Desktop and Codex Desktop exist, and only Claude's profile is
// prepared for import: any other client, or `prepare` for another than Claude,
// gets the error that names the two.
Status checkDesktopClient(DesktopAction action, const ClientInfo& client);

// The client table's entry for the client word `word`, checked as above for
// `action`: the one look-up of the word for a desktop action.
Result<const ClientInfo*> desktopClient(DesktopAction action, std::string_view word);

// Claude Desktop and Codex Desktop are connected on macOS only: a build without
// them (`available` is false, see desktopAppsAvailable) refuses prepare and
// open with one line that says so for its `system` (systemName()): on Windows,
// where the applications exist too, that they are connected only on macOS so
// far. The credential helper is never refused.
Status checkDesktopAppsAvailable(DesktopAction action, bool available, std::string_view system);

// Runs `action` for `client` (checked as above first, then refused before
// anything is read or written where this build has no desktop applications) in
// the state directory of $HOME, with the official profiles the environment names.
// `models` is the client's catalogue when the caller already has one (empty
// otherwise: Claude's actions then fetch it). What the action prints goes to `out`.
//
// prepare and open need a usable saved connection ("сначала сохраните ключ и
// модель через velnor setup CLIENT" otherwise) and the program's own path; they
// choose the service's base address afresh. A failure stops the action where it
// happens; files already written stay. A failed history import never fails open.
Status runDesktopAction(DesktopAction action, const ClientInfo& client, const std::vector<Model>& models, Writer& out);

// The same in `state`, with the official profiles `official`, for a caller that
// has just checked the key with the service (the desktop bridge): the base
// address and the client's catalogue of that check are used, and the service is
// not contacted again.
Status runDesktopAction(const StateDir& state, const OfficialHomes& official, DesktopAction action,
                        const ClientInfo& client, const ClientCatalogue& checked, Writer& out);

}  // namespace velnor
