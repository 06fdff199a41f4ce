#pragma once
// The desktop integration: preparing and opening Claude Desktop and Codex
// Desktop on their isolated profiles, the credential helper they run, and the
// desktop wrapper's bridge request.

#include <cstdio>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/writer.h"
#include "service/catalogue.h"

namespace velnor {

enum class DesktopAction { prepare, open, credential };

// Fails unless `fd` (standard output) is a pipe or a socket, so the key is never
// shown on a terminal or written into a file.
Status requireDesktopCredentialPipe(int fd);

// Only Claude Desktop and Codex Desktop exist, and only Claude's profile is
// prepared for import: any other client, or `prepare` for another than Claude,
// gets the error that names the two.
Status checkDesktopClient(DesktopAction action, std::string_view client);

// Runs `action` for `client` (checked as above first); `models` is the catalogue when the caller already
// has one (empty otherwise). What the action prints goes to `out`.
Status runDesktopAction(DesktopAction action, std::string_view client, const std::vector<Model>& models,
                        Writer& out);

// `velnor desktop-bridge`: one JSON request on `in`, one response on `out`.
Status runDesktopBridge(std::FILE* in, Writer& out);

}  // namespace velnor
