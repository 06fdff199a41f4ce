#include "history/codex/codex_provider_line.h"

#include <string>
#include <vector>

#include "base/json.h"

namespace velnor {

namespace {

// What the lenient readers would make of the last member with a looked-at
// name: nothing (missing or null), a value of the wanted type, or a value of
// another type.
enum class Seen { Nothing, Found, WrongType };

struct SeenText {
  Seen seen = Seen::Nothing;
  std::string text;
};

// The members looked at, as the reader hands them over.
struct ProviderRecord {
  bool isObject = false;
  SeenText type;
  Seen payload = Seen::Nothing;
  SeenText payloadType, modelProvider;
  Seen settings = Seen::Nothing;
  SeenText providerId;
};

// Where a value goes: a looked-at member, or nowhere.
enum class Slot { None, Type, Payload, PayloadType, ModelProvider, Settings, ProviderId };

// The object a member belongs to.
enum class Level { Record, Payload, Settings, Elsewhere };

// Follows the reader's events and keeps only the looked-at members. Each
// value replaces what an earlier member of the same name held (for an object
// member, with everything found below it), so the last member wins as with
// the reader's `member`.
class ProviderLineHandler final : public json::Handler {
 public:
  const ProviderRecord& record() const { return record_; }

  bool null() override {
    put(Seen::Nothing, {});
    return true;
  }
  bool boolean(bool) override {
    put(Seen::WrongType, {});
    return true;
  }
  bool number(std::string) override {
    put(Seen::WrongType, {});
    return true;
  }
  bool string(std::string text) override {
    if (isText(slot_)) {
      put(Seen::Found, std::move(text));
    } else {
      put(Seen::WrongType, {});
    }
    return true;
  }
  bool beginObject() override {
    if (levels_.empty()) {
      record_.isObject = true;
      levels_.push_back(Level::Record);
      return true;
    }
    const Slot slot = slot_;
    if (slot == Slot::Payload || slot == Slot::Settings) {
      put(Seen::Found, {});
      levels_.push_back(slot == Slot::Payload ? Level::Payload : Level::Settings);
    } else {
      put(Seen::WrongType, {});
      levels_.push_back(Level::Elsewhere);
    }
    return true;
  }
  bool key(std::string name) override {
    slot_ = memberSlot(levels_.back(), name);
    return true;
  }
  bool endObject() override {
    levels_.pop_back();
    return true;
  }
  bool beginArray() override {
    if (!levels_.empty()) put(Seen::WrongType, {});
    levels_.push_back(Level::Elsewhere);
    return true;
  }
  bool endArray() override {
    levels_.pop_back();
    return true;
  }

 private:
  static bool isText(Slot slot) {
    return slot == Slot::Type || slot == Slot::PayloadType || slot == Slot::ModelProvider || slot == Slot::ProviderId;
  }

  static Slot memberSlot(Level level, std::string_view name) {
    switch (level) {
      case Level::Record:
        if (json::nameMatches(name, "type")) return Slot::Type;
        if (json::nameMatches(name, "payload")) return Slot::Payload;
        return Slot::None;
      case Level::Payload:
        if (json::nameMatches(name, "type")) return Slot::PayloadType;
        if (json::nameMatches(name, "model_provider")) return Slot::ModelProvider;
        if (json::nameMatches(name, "thread_settings")) return Slot::Settings;
        return Slot::None;
      case Level::Settings:
        return json::nameMatches(name, "model_provider_id") ? Slot::ProviderId : Slot::None;
      case Level::Elsewhere:
        break;
    }
    return Slot::None;
  }

  // Records the value of the member the last key named, and forgets that
  // name: items of an array that follows have none.
  void put(Seen seen, std::string text) {
    const Slot slot = slot_;
    slot_ = Slot::None;
    switch (slot) {
      case Slot::None:
        return;
      case Slot::Type:
        record_.type = {seen, std::move(text)};
        return;
      case Slot::PayloadType:
        record_.payloadType = {seen, std::move(text)};
        return;
      case Slot::ModelProvider:
        record_.modelProvider = {seen, std::move(text)};
        return;
      case Slot::ProviderId:
        record_.providerId = {seen, std::move(text)};
        return;
      case Slot::Payload:
        record_.payload = seen;
        record_.payloadType = {};
        record_.modelProvider = {};
        record_.settings = Seen::Nothing;
        record_.providerId = {};
        return;
      case Slot::Settings:
        record_.settings = seen;
        record_.providerId = {};
        return;
    }
  }

  std::vector<Level> levels_;
  Slot slot_ = Slot::None;
  ProviderRecord record_;
};

}  // namespace

CodexProviderLine codexProviderLine(std::string_view line) {
  ProviderLineHandler handler;
  if (!json::scanExact(line, handler).ok()) return CodexProviderLine::Other;
  const ProviderRecord& r = handler.record();
  if (!r.isObject) return CodexProviderLine::Other;
  for (Seen seen : {r.type.seen, r.payload, r.payloadType.seen, r.modelProvider.seen, r.settings, r.providerId.seen}) {
    if (seen == Seen::WrongType) return CodexProviderLine::Other;
  }
  if (r.type.text == "session_meta" && r.modelProvider.text == "openai") return CodexProviderLine::SessionMeta;
  if (r.type.text == "event_msg" && r.payloadType.text == "thread_settings_applied" && r.providerId.text == "openai") {
    return CodexProviderLine::ThreadSettings;
  }
  return CodexProviderLine::Other;
}

}  // namespace velnor
