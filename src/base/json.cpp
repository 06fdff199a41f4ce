#include "base/json.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

#include "base/utf8.h"

namespace velnor::json {

// ---- Values ------------------------------------------------------------------

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Boolean;
  v.boolean_ = b;
  return v;
}

Value Value::number(std::int64_t n) { return numberText(std::to_string(n)); }

Value Value::numberText(std::string text) {
  Value v;
  v.kind_ = Kind::Number;
  v.text_ = std::move(text);
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.text_ = std::move(s);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

Value Value::object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::Object;
  v.members_ = std::move(members);
  return v;
}

Value Value::sortedObject(const std::map<std::string, std::string>& members) {
  Value v = object();
  for (const auto& [name, text] : members) v.add(name, string(text));
  return v;
}

Value& Value::push(Value item) {
  items_.push_back(std::move(item));
  return items_.back();
}

Value& Value::add(std::string name, Value v) {
  members_.emplace_back(std::move(name), std::move(v));
  return members_.back().second;
}

// ---- Reading -----------------------------------------------------------------

namespace {

// Deeper nesting than this is refused, so that neither decoding nor destroying a
// hostile document can exhaust the stack.
constexpr std::size_t kMaxDepth = 512;

// Builds our order-preserving Value from nlohmann's SAX events.
class Builder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  bool null() { return put(Value()); }
  bool boolean(bool b) { return put(Value::boolean(b)); }
  bool number_integer(number_integer_t n) { return put(Value::numberText(std::to_string(n))); }
  bool number_unsigned(number_unsigned_t n) { return put(Value::numberText(std::to_string(n))); }
  bool number_float(number_float_t, const string_t& raw) { return put(Value::numberText(raw)); }
  bool string(string_t& s) { return put(Value::string(std::move(s))); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Value::object()); }
  bool key(string_t& k) {
    pendingKey_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    error_ = "invalid JSON at byte " + std::to_string(position);
    return false;
  }

  bool done() const { return done_; }
  Value take() { return std::move(result_); }
  const std::string& error() const { return error_; }

 private:
  // Attaches a finished value to its container, or makes it the result.
  bool put(Value v) {
    if (stack_.empty()) {
      result_ = std::move(v);
      done_ = true;
      return true;
    }
    Value& parent = stack_.back();
    if (parent.isObject()) {
      parent.add(std::move(pendingKey_), std::move(v));
    } else {
      parent.push(std::move(v));
    }
    return true;
  }
  bool open(Value container) {
    if (stack_.size() >= kMaxDepth) {
      error_ = "JSON nested too deeply";
      return false;
    }
    if (!stack_.empty() && stack_.back().isObject()) keys_.push_back(std::move(pendingKey_));
    else keys_.emplace_back();
    stack_.push_back(std::move(container));
    return true;
  }
  bool close() {
    Value finished = std::move(stack_.back());
    stack_.pop_back();
    pendingKey_ = std::move(keys_.back());
    keys_.pop_back();
    return put(std::move(finished));
  }

  std::vector<Value> stack_;
  std::vector<std::string> keys_;  // the member name each open container will take
  std::string pendingKey_;
  Value result_;
  bool done_ = false;
  std::string error_;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code of the escape "\uXXXX" starting at `at`, or -1.
long unicodeEscape(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  long code = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int d = hexDigit(s[i]);
    if (d < 0) return -1;
    code = code * 16 + d;
  }
  return code;
}

bool highSurrogate(long code) { return code >= 0xD800 && code <= 0xDBFF; }
bool lowSurrogate(long code) { return code >= 0xDC00 && code <= 0xDFFF; }

// The decoder refuses two things that a document may well hold in a text it
// does not care about, such as a display name cut in the middle of an emoji: a
// \u escape of one half of a surrogate pair, and a byte that is not valid
// UTF-8. Both become U+FFFD, as the writer turns such bytes into U+FFFD, so one
// odd text does not make a whole reply or record unreadable. Nothing when the
// input needs no change (the usual case).
std::optional<std::string> repairText(std::string_view input) {
  std::string out;
  std::size_t copied = 0;
  auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
    out.append(input.substr(copied, at - copied));
    out.append(with);
    copied = at + length;
  };
  std::size_t i = 0;
  while (i < input.size()) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c == '\\') {
      const long code = unicodeEscape(input, i);
      if (code < 0) {
        i += 2;  // any other escape, or a malformed one the decoder reports
      } else if (highSurrogate(code) && lowSurrogate(unicodeEscape(input, i + 6))) {
        i += 12;
      } else if (highSurrogate(code) || lowSurrogate(code)) {
        replace(i, 6, "\\ufffd");
        i += 6;
      } else {
        i += 6;
      }
    } else if (c < 0x80) {
      ++i;
    } else if (std::optional<Utf8Char> ch = decodeUtf8(input.substr(i))) {
      i += ch->length;
    } else {
      replace(i, 1, "\xEF\xBF\xBD");
      ++i;
    }
  }
  if (copied == 0) return std::nullopt;  // every replacement moves `copied` past it
  out.append(input.substr(copied));
  return out;
}

Result<Value> parse(std::string_view input, bool strict) {
  const std::optional<std::string> repaired = repairText(input);
  if (repaired) input = *repaired;
  Builder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(input.begin(), input.end(), &builder,
                                   nlohmann::json::input_format_t::json, strict);
  } catch (const std::exception& e) {
    return Error(std::string("invalid JSON: ") + e.what());
  }
  if (!ok || !builder.done()) {
    return Error(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return builder.take();
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

}  // namespace

Result<Value> parseFirst(std::string_view input) { return parse(input, false); }

Result<Value> parseExact(std::string_view input) { return parse(input, true); }

const Value* member(const Value& object, std::string_view name) {
  if (!object.isObject()) return nullptr;
  const Value* found = nullptr;
  for (const auto& [memberName, v] : object.members()) {
    if (equalFold(memberName, name)) found = &v;
  }
  return found;
}

Status readString(const Value& object, std::string_view name, std::string& out) {
  const Value* v = member(object, name);
  if (v == nullptr || v->isNull()) return {};
  if (!v->isString()) {
    return Error("JSON member \"" + std::string(name) + "\" is a " + kindName(v->kind()) +
                 ", not a string");
  }
  out = v->text();
  return {};
}

Status readBool(const Value& object, std::string_view name, bool& out) {
  const Value* v = member(object, name);
  if (v == nullptr || v->isNull()) return {};
  if (v->kind() != Kind::Boolean) {
    return Error("JSON member \"" + std::string(name) + "\" is a " + kindName(v->kind()) +
                 ", not a boolean");
  }
  out = v->asBool();
  return {};
}

Status requireObject(const Value& v) {
  if (v.isObject() || v.isNull()) return {};
  return Error(std::string("JSON value is a ") + kindName(v.kind()) + ", not an object");
}

// ---- Writing -----------------------------------------------------------------

namespace {

void appendEscape(std::string& out, unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", code);
  out += buf;
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<': case '>': case '&': appendEscape(out, c); break;
        default:
          if (c < 0x20) appendEscape(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    std::optional<Utf8Char> ch = decodeUtf8(s.substr(i));
    if (!ch) {
      out += "\\ufffd";  // a byte that is not valid UTF-8
      ++i;
    } else if (ch->code == 0x2028 || ch->code == 0x2029) {
      appendEscape(out, ch->code);
      i += ch->length;
    } else {
      out.append(s.substr(i, ch->length));
      i += ch->length;
    }
  }
  out += '"';
}

void newline(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

void write(std::string& out, const Value& v, Style style, std::size_t depth) {
  const bool indent = style == Style::Indented;
  switch (v.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Boolean: out += v.asBool() ? "true" : "false"; break;
    case Kind::Number: out += v.text(); break;
    case Kind::String: appendQuoted(out, v.text()); break;
    case Kind::Array: {
      if (v.items().empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out += ',';
        first = false;
        if (indent) newline(out, depth + 1);
        write(out, item, style, depth + 1);
      }
      if (indent) newline(out, depth);
      out += ']';
      break;
    }
    case Kind::Object: {
      if (v.members().empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (const auto& [name, item] : v.members()) {
        if (!first) out += ',';
        first = false;
        if (indent) newline(out, depth + 1);
        appendQuoted(out, name);
        out += indent ? ": " : ":";
        write(out, item, style, depth + 1);
      }
      if (indent) newline(out, depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string encode(const Value& v, Style style) {
  std::string out;
  write(out, v, style, 0);
  return out;
}

std::string quote(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

}  // namespace velnor::json
