#include "history/codex/codex_provider_line.h"

#include <string>

#include "base/json.h"

namespace velnor {

namespace {

// ---- The answer from the decoded line -----------------------------------------

// The text `field` of `object` when it is a text; empty when it is missing or
// null; false when it has another type.
bool readText(const json::Value& object, std::string_view field, std::string& out) {
  return json::readString(object, field, out).ok();
}

// The object member `field` (an empty one when missing or null); false when it
// is of another type.
bool readObject(const json::Value& object, std::string_view field, const json::Value*& out) {
  static const json::Value none;
  const json::Value* v = json::member(object, field);
  if (v == nullptr || v->isNull()) {
    out = &none;
    return true;
  }
  if (!v->isObject()) return false;
  out = v;
  return true;
}

// The record's decision from the texts the lenient readers found.
CodexProviderLine decide(std::string_view type, std::string_view payloadType, std::string_view modelProvider,
                         std::string_view providerId) {
  if (type == "session_meta" && modelProvider == "openai") return CodexProviderLine::SessionMeta;
  if (type == "event_msg" && payloadType == "thread_settings_applied" && providerId == "openai") {
    return CodexProviderLine::ThreadSettings;
  }
  return CodexProviderLine::Other;
}

// ---- The answer from one pass over the bytes ----------------------------------

// Deeper nesting is left to the JSON reader, which has a limit of its own.
constexpr int kScanDepth = 64;

// A number longer than this is left to the JSON reader: without an exponent a
// number this short can neither overflow nor lose the reader's acceptance.
constexpr std::size_t kScanNumberLength = 64;

// What the lenient readers would make of the last member with a looked-at
// name: nothing (missing or null), a text (or, for an object member, an
// object), or a value of the wrong type.
enum class Seen { Nothing, Found, WrongType };

struct ScannedText {
  Seen seen = Seen::Nothing;
  std::string_view text;
};

struct ScannedRecord {
  bool isObject = false;
  ScannedText type;
  Seen payload = Seen::Nothing;
  ScannedText payloadType, modelProvider;
  Seen settings = Seen::Nothing;
  ScannedText providerId;
};

// Where a value goes: a looked-at member, or nowhere.
enum class Slot { None, Record, Type, Payload, PayloadType, ModelProvider, Settings, ProviderId };

// A recursive descent over the line that accepts only what the JSON reader
// accepts too, and gives no answer for anything it might not decide alike:
// \u escapes, escapes in names and looked-at texts, exponents, long numbers,
// deep nesting, and every syntax error.
class LineScanner {
 public:
  explicit LineScanner(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

  std::optional<CodexProviderLine> run() {
    skipSpace();
    if (!value(0, Slot::Record)) return std::nullopt;
    skipSpace();
    if (at_ != end_) return std::nullopt;
    const ScannedRecord& r = record_;
    if (!r.isObject) return CodexProviderLine::Other;
    for (Seen seen : {r.type.seen, r.payload, r.payloadType.seen, r.modelProvider.seen, r.settings, r.providerId.seen}) {
      if (seen == Seen::WrongType) return CodexProviderLine::Other;
    }
    return decide(r.type.text, r.payloadType.text, r.modelProvider.text, r.providerId.text);
  }

 private:
  bool more() const { return at_ != end_; }
  char peek() const { return *at_; }

  void skipSpace() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }

  bool value(int depth, Slot slot) {
    if (!more()) return false;
    switch (peek()) {
      case '{':
        return object(depth + 1, slot);
      case '[':
        mark(slot, Seen::WrongType);
        return array(depth + 1);
      case '"': {
        std::string_view text;
        bool escaped = false;
        if (!string(text, escaped)) return false;
        if (isText(slot)) {
          if (escaped) return false;  // its decoded text is the reader's to give
          ScannedText& field = textSlot(slot);
          field.seen = Seen::Found;
          field.text = text;
        } else {
          mark(slot, Seen::WrongType);
        }
        return true;
      }
      case 'n':
        mark(slot, Seen::Nothing);
        return literal("null");
      case 't':
        mark(slot, Seen::WrongType);
        return literal("true");
      case 'f':
        mark(slot, Seen::WrongType);
        return literal("false");
      default:
        mark(slot, Seen::WrongType);
        return number();
    }
  }

  static bool isText(Slot slot) {
    return slot == Slot::Type || slot == Slot::PayloadType || slot == Slot::ModelProvider || slot == Slot::ProviderId;
  }

  ScannedText& textSlot(Slot slot) {
    switch (slot) {
      case Slot::Type:
        return record_.type;
      case Slot::PayloadType:
        return record_.payloadType;
      case Slot::ModelProvider:
        return record_.modelProvider;
      default:
        return record_.providerId;
    }
  }

  // Records what `slot` now holds: for a looked-at object, a new object
  // (Found), null (Nothing) or a value of the wrong type, each of which drops
  // what an earlier member of its name held; for a text, null or a value of
  // the wrong type.
  void mark(Slot slot, Seen seen) {
    if (isText(slot)) {
      textSlot(slot) = ScannedText{seen, {}};
    } else if (slot == Slot::Payload) {
      clearPayload();
      record_.payload = seen;
    } else if (slot == Slot::Settings) {
      record_.settings = seen;
      record_.providerId = {};
    } else if (slot == Slot::Record) {
      record_.isObject = false;
    }
  }

  void clearPayload() {
    record_.payloadType = {};
    record_.modelProvider = {};
    record_.settings = Seen::Nothing;
    record_.providerId = {};
  }

  // The slot of a member named `name` of an object in `parent`.
  static Slot memberSlot(Slot parent, std::string_view name) {
    switch (parent) {
      case Slot::Record:
        if (json::nameMatches(name, "type")) return Slot::Type;
        if (json::nameMatches(name, "payload")) return Slot::Payload;
        return Slot::None;
      case Slot::Payload:
        if (json::nameMatches(name, "type")) return Slot::PayloadType;
        if (json::nameMatches(name, "model_provider")) return Slot::ModelProvider;
        if (json::nameMatches(name, "thread_settings")) return Slot::Settings;
        return Slot::None;
      case Slot::Settings:
        return json::nameMatches(name, "model_provider_id") ? Slot::ProviderId : Slot::None;
      default:
        return Slot::None;
    }
  }

  bool object(int depth, Slot slot) {
    if (depth > kScanDepth) return false;
    if (slot == Slot::Record) {
      record_.isObject = true;
    } else if (slot == Slot::Payload || slot == Slot::Settings) {
      mark(slot, Seen::Found);
    } else {
      mark(slot, Seen::WrongType);
      slot = Slot::None;
    }
    ++at_;  // {
    skipSpace();
    if (more() && peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      std::string_view name;
      bool escaped = false;
      if (!more() || peek() != '"' || !string(name, escaped)) return false;
      // A name with an escape decodes to something the reader compares.
      if (escaped && slot != Slot::None) return false;
      skipSpace();
      if (!more() || peek() != ':') return false;
      ++at_;
      skipSpace();
      if (!value(depth, memberSlot(slot, name))) return false;
      if (After after = afterElement('}'); after != After::Comma) return after == After::Closed;
    }
  }

  bool array(int depth) {
    if (depth > kScanDepth) return false;
    ++at_;  // [
    skipSpace();
    if (more() && peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      if (!value(depth, Slot::None)) return false;
      if (After after = afterElement(']'); after != After::Comma) return after == After::Closed;
    }
  }

  enum class After { Closed, Comma, Invalid };

  // What follows a member or an item of a container that `close` ends.
  After afterElement(char close) {
    skipSpace();
    if (!more()) return After::Invalid;
    if (peek() == close) {
      ++at_;
      return After::Closed;
    }
    if (peek() != ',') return After::Invalid;
    ++at_;
    skipSpace();
    return After::Comma;
  }

  // A string at the opening quote: its raw bytes between the quotes, and
  // whether it holds an escape. A raw control byte is invalid; any other byte
  // is accepted, as the reader takes a byte that is not UTF-8 for U+FFFD.
  bool string(std::string_view& raw, bool& escaped) {
    const char* start = ++at_;
    for (; more(); ++at_) {
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        raw = std::string_view(start, static_cast<std::size_t>(at_ - start));
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (++at_ == end_) return false;
        switch (peek()) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
            break;
          default:
            return false;  // \u and anything else are the reader's
        }
      }
    }
    return false;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)? and no exponent.
  bool number() {
    const char* start = at_;
    if (more() && peek() == '-') ++at_;
    if (!more() || !digit(peek())) return false;
    if (peek() == '0') {
      ++at_;
    } else {
      while (more() && digit(peek())) ++at_;
    }
    if (more() && peek() == '.') {
      ++at_;
      if (!more() || !digit(peek())) return false;
      while (more() && digit(peek())) ++at_;
    }
    if (more() && (peek() == 'e' || peek() == 'E')) return false;
    return static_cast<std::size_t>(at_ - start) <= kScanNumberLength;
  }

  const char* at_;
  const char* end_;
  ScannedRecord record_;
};

}  // namespace

CodexProviderLine codexProviderLine(std::string_view line) {
  if (std::optional<CodexProviderLine> scanned = scanCodexProviderLine(line)) return *scanned;
  return readCodexProviderLine(line);
}

std::optional<CodexProviderLine> scanCodexProviderLine(std::string_view line) { return LineScanner(line).run(); }

CodexProviderLine readCodexProviderLine(std::string_view line) {
  Result<json::Value> parsed = json::parseExact(line);
  if (!parsed.ok() || !parsed->isObject()) return CodexProviderLine::Other;
  const json::Value& record = *parsed;

  std::string type, payloadType, modelProvider, providerId;
  const json::Value* payload = nullptr;
  const json::Value* settings = nullptr;
  if (!readText(record, "type", type) || !readObject(record, "payload", payload) ||
      !readText(*payload, "type", payloadType) || !readText(*payload, "model_provider", modelProvider) ||
      !readObject(*payload, "thread_settings", settings) ||
      !readText(*settings, "model_provider_id", providerId)) {
    return CodexProviderLine::Other;
  }
  return decide(type, payloadType, modelProvider, providerId);
}

}  // namespace velnor
