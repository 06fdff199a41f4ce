#include "history/claude/claude_record.h"

#include <map>

#include "base/json.h"
#include "base/json_raw.h"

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
  auto members = json::rawMembers(text);
  if (!members.ok()) return Error("record is not JSON");
  if (auto tenancyMember = members->find("homeTenancy"); tenancyMember != members->end()) {
    tenancyMember->second =
        "{\"accountId\":" + json::quote(tenancy.installID) + ",\"orgId\":" + json::quote(tenancy.organisationID) + "}";
  }
  (*members)["indexedAt"] = std::to_string(indexedAtMillis);

  std::string out = "{";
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
