#pragma once
// The connection records: a client's saved key and model, and the desktop key
// record.

#include <string>
#include <string_view>

#include "base/error.h"
#include "store/state_dir.h"

namespace velnor {

// The key and the chosen model, in this order on disk.
struct ConnectionRecord {
  std::string key;
  std::string model;
};

// Reads the client's connection record. A missing file is(errNotExist); invalid
// content gives the parse error, naming the file.
Result<ConnectionRecord> readConnectionRecord(const StateDir& state, std::string_view client);

// Writes `record` to `path` through writeJSON.
Status writeConnectionRecord(const std::string& path, const ConnectionRecord& record);

// The key of the desktop key record.
Result<std::string> readDesktopKey(const StateDir& state);

// Writes the desktop key record: the key and an empty model.
Status saveDesktopKey(const StateDir& state, std::string_view key);

}  // namespace velnor
