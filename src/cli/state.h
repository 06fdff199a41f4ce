#pragma once
// The state directory ~/.velnor and the connection records in it.

#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

// A client's connection record: the key and the chosen model, in this order on disk.
struct config {
  std::string key;
  std::string model;
};

// The home directory: $HOME. Ends the process through `must` when HOME is empty.
std::string home();

// ~/.velnor
std::string root();

// ~/.velnor/<client>/connection.json. Pass only identifiers of the client table.
std::string statePath(std::string_view client);

// Reads the client's connection record. A missing file is(errNotExist); invalid
// content gives the parse error.
Result<config> readConfig(std::string_view client);

// Writes `c` to `path` through writeJSON.
Status writeConfig(const std::string& path, const config& c);

// ~/.velnor/desktop/connection.json
std::string desktopStatePath();

// The key of the desktop key record.
Result<std::string> readDesktopKey();

// Writes the desktop key record: the key and an empty model.
Status saveDesktopKey(std::string_view key);

}  // namespace velnor
