/*
 * Stores and reads small JSON records that hold a key and a model. Client records and the desktop
 * key record share one format, so both go through the same reader and writer and differ only in
 * the path that StateDir gives.
 */
#include "store/connection_record.h"

#include "base/fs.h"
#include "base/json.h"
#include "store/private_file.h"

namespace velnor {

namespace {

// Reads the bytes of a connection record leniently.
Result<ConnectionRecord> parseRecord(std::string_view text) {
  Result<json::Value> doc = json::parseExact(text);
  if (!doc.ok()) return doc.error();
  if (Status s = json::requireObject(*doc); !s.ok()) return s.error();
  ConnectionRecord record;
  // Each failure returns at once, so a half-filled record never reaches a caller.
  if (Status s = json::readString(*doc, "key", record.key); !s.ok()) return s.error();
  if (Status s = json::readString(*doc, "model", record.model); !s.ok()) return s.error();
  return record;
}

// Reads and parses the record at `path`; a parse error names the file.
Result<ConnectionRecord> readRecord(const std::string& path) {
  Result<std::string> text = readFile(path);
  // A read error is passed on unchanged, so callers can still recognize a missing file; only parse
  // errors get the path added here.
  if (!text.ok()) return text.error();
  Result<ConnectionRecord> record = parseRecord(*text);
  if (!record.ok()) return Error::wrap(path, record.error());
  return record;
}

}  // namespace

Status writeConnectionRecord(const std::string& path, const ConnectionRecord& record) {
  return writeJSON(path, json::Value::object(
                             {{"key", json::Value::string(record.key)}, {"model", json::Value::string(record.model)}}));
}

Result<ConnectionRecord> readConnectionRecord(const StateDir& state, std::string_view client) {
  return readRecord(state.connectionRecord(client));
}

Result<std::string> readDesktopKey(const StateDir& state) {
  Result<ConnectionRecord> record = readRecord(state.desktopKeyRecord());
  if (!record.ok()) return record.error();
  // The model in the record is ignored, though it is still parsed: an error in reading it fails
  // this call too.
  return record->key;
}

Status saveDesktopKey(const StateDir& state, std::string_view key) {
  // The empty model is written as "model": "", so the file keeps both members and readRecord() can
  // parse it like a client's record.
  return writeConnectionRecord(state.desktopKeyRecord(), ConnectionRecord{std::string(key), ""});
}

}  // namespace velnor
