/*
 * Maps client identifiers to record paths under the home directory, and reads or writes the
 * records there as JSON. Both kinds of record, a client's and the desktop key's, go through
 * readRecord and writeConfig, so they share one format. Paths are rebuilt from HOME on each call;
 * nothing is cached.
 */
#include "cli/state.h"

#include <cstdlib>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "cli/must.h"
#include "cli/private_file.h"

namespace velnor {

std::string home() {
  const char* value = std::getenv("HOME");
  // getenv gives null for an unset variable, so that is tested before the first character. must
  // does not return on an error, which keeps `value` non-null below.
  if (value == nullptr || *value == '\0') must(Error("$HOME не задан"));
  return value;
}

std::string root() { return joinPath({home(), ".velnor"}); }

std::string statePath(std::string_view client) {
  return joinPath({root(), client, "connection.json"});
}

namespace {

// Reads the bytes of a connection record leniently.
Result<config> parseConfig(std::string_view text) {
  Result<json::Value> doc = json::parseExact(text);
  if (!doc.ok()) return doc.error();
  if (Status s = json::requireObject(*doc); !s.ok()) return s.error();
  config c;
  if (Status s = json::readString(*doc, "key", c.key); !s.ok()) return s.error();
  if (Status s = json::readString(*doc, "model", c.model); !s.ok()) return s.error();
  return c;
}

// Reads and parses the record at `path`; a parse error names the file.
Result<config> readRecord(const std::string& path) {
  Result<std::string> text = readFile(path);
  if (!text.ok()) return text.error();
  Result<config> c = parseConfig(*text);
  // The path is added only here; a failure of readFile goes back as it came.
  if (!c.ok()) return Error::wrap(path, c.error());
  return c;
}

}  // namespace

Status writeConfig(const std::string& path, const config& c) {
  return writeJSON(path, json::Value::object({{"key", json::Value::string(c.key)},
                                              {"model", json::Value::string(c.model)}}));
}

Result<config> readConfig(std::string_view client) { return readRecord(statePath(client)); }

std::string desktopStatePath() { return joinPath({root(), "desktop", "connection.json"}); }

Result<std::string> readDesktopKey() {
  Result<config> c = readRecord(desktopStatePath());
  if (!c.ok()) return c.error();
  return c->key;
}

Status saveDesktopKey(std::string_view key) {
  return writeConfig(desktopStatePath(), config{std::string(key), ""});
}

}  // namespace velnor
