/*
 * Reads from a session record the fields an import decides by, and rewrites a record for another
 * tenancy. Reading goes through the JSON parser. Rewriting instead compacts the text and cuts it
 * into raw member values, so a value that is not replaced keeps its exact spelling, long numbers
 * and escapes included. The scanners behind the rewrite check little of the syntax themselves, so
 * the text must have been accepted by readClaudeSessionView first.
 */
#include "history/claude/claude_record.h"

#include <map>

#include "base/json.h"

namespace velnor {

namespace {

const Error& notSessionRecord() {
  static const Error error("record is not a session record");
  return error;
}

// Reads the array of strings `name`; null items read as empty texts.
Status readStrings(const json::Value& record, std::string_view name, std::vector<std::string>& out) {
  const json::Value* v = json::member(record, name);
  if (v == nullptr || v->isNull()) return {};
  if (!v->isArray()) return notSessionRecord();
  for (const json::Value& item : v->items()) {
    if (!item.isString() && !item.isNull()) return notSessionRecord();
    out.push_back(item.text());
  }
  return {};
}

// Collects the keys of the object `name` and ignores their values. A missing or null member adds
// nothing and is no error.
Status readMemberNames(const json::Value& record, std::string_view name, std::vector<std::string>& out) {
  const json::Value* v = json::member(record, name);
  if (v == nullptr || v->isNull()) return {};
  if (!v->isObject()) return notSessionRecord();
  for (const auto& [memberName, value] : v->members()) out.push_back(memberName);
  return {};
}

// An explicit null counts as absent, but an empty object counts as a value.
bool holdsValue(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v != nullptr && !v->isNull();
}

// `text` without the white space between its tokens. `text` is valid JSON.
std::string compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      out += c;
      // The character after a backslash is copied with it, so an escaped quote does not end the
      // string and white space after it is kept.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

// Where the string literal starting at `start` (its opening quote) ends: the
// index after its closing quote.
std::size_t stringEnd(std::string_view text, std::size_t start) {
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// Where the compact value starting at `start` ends: the first ',' or '}' at its
// own nesting level outside strings.
std::size_t valueEnd(std::string_view text, std::size_t start) {
  // In {"a":[1,{"b":2}],"c":3} the value of "a" starts at index 5. The comma at 7 is passed at
  // depth 1, the inner brace closes back to depth 1, and the comma at 16 ends the value.
  int depth = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Steps back by one because the loop's own increment then lands just after the closing
      // quote.
      i = stringEnd(text, i) - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return text.size();
}

// The members of the compact object text with their values' raw text, by
// decoded name; of duplicate names the last one.
Result<std::map<std::string, std::string>> rawMembers(std::string_view text) {
  std::map<std::string, std::string> members;
  // The text null counts as an object without members, so its rewrite holds indexedAt alone.
  if (text == "null") return members;
  if (text.size() < 2 || text.front() != '{') return Error("record is not JSON");
  std::size_t at = 1;
  while (at < text.size() && text[at] == '"') {
    const std::size_t nameEnd = stringEnd(text, at);
    // Parsing the name decodes its escapes, so two spellings of one name share a map key.
    auto name = json::parseExact(text.substr(at, nameEnd - at));
    if (!name.ok() || nameEnd >= text.size() || text[nameEnd] != ':') return Error("record is not JSON");
    const std::size_t end = valueEnd(text, nameEnd + 1);
    members[name->text()] = std::string(text.substr(nameEnd + 1, end - nameEnd - 1));
    if (end >= text.size() || text[end] != ',') break;
    at = end + 1;
  }
  return members;
}

}  // namespace

Result<ClaudeSessionView> readClaudeSessionView(std::string_view text) {
  auto record = json::parseExact(text);
  if (!record.ok() || !json::requireObject(*record).ok()) return Error("record is not JSON");

  ClaudeSessionView view;
  bool archived = false;
  if (!json::readString(*record, "sessionId", view.sessionId).ok() ||
      !json::readString(*record, "cliSessionId", view.cliSessionId).ok() ||
      !json::readString(*record, "cwd", view.cwd).ok() || !json::readBool(*record, "isArchived", archived).ok() ||
      !readStrings(*record, "priorCliSessionIds", view.priorCliSessionIds).ok() ||
      !readMemberNames(*record, "transcriptModelStates", view.transcriptModelStateIds).ok()) {
    return notSessionRecord();
  }
  view.remote = holdsValue(*record, "sshConfig") || holdsValue(*record, "wslConfig");
  return view;
}

Result<std::string> rewriteClaudeRecord(std::string_view text, const ClaudeTenancy& tenancy,
                                        std::int64_t indexedAtMillis) {
  auto members = rawMembers(compact(text));
  if (!members.ok()) return members.error();
  // The tenancy is replaced just where the record already has one, whereas indexedAt is set in
  // either case.
  if (auto tenancyMember = members->find("homeTenancy"); tenancyMember != members->end()) {
    tenancyMember->second =
        "{\"accountId\":" + json::quote(tenancy.installID) + ",\"orgId\":" + json::quote(tenancy.organisationID) + "}";
  }
  (*members)["indexedAt"] = std::to_string(indexedAtMillis);

  std::string out = "{";
  // The map yields members sorted by decoded name, so the source order is not kept. Names are
  // quoted afresh; raw values go out unchanged.
  for (const auto& [name, raw] : *members) {
    if (out.size() > 1) out += ',';
    out += json::quote(name);
    out += ':';
    out += raw;
  }
  out += '}';
  return out;
}

}  // namespace velnor
