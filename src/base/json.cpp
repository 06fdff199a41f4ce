#include "base/json.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iterator>
#include <optional>

#include "base/ascii.h"
#include "base/hex.h"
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

// Passes nlohmann's SAX events on to a Handler, refusing deep nesting.
class Relay {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit Relay(Handler& handler) : handler_(handler) {}

  bool null() { return ended(handler_.null()); }
  bool boolean(bool b) { return ended(handler_.boolean(b)); }
  bool number_integer(number_integer_t n) { return ended(handler_.number(std::to_string(n))); }
  bool number_unsigned(number_unsigned_t n) { return ended(handler_.number(std::to_string(n))); }
  bool number_float(number_float_t, const string_t& raw) { return ended(handler_.number(raw)); }
  bool string(string_t& s) { return ended(handler_.string(std::move(s))); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open() && handler_.beginObject(); }
  bool key(string_t& k) { return handler_.key(std::move(k)); }
  bool end_object() { return close(handler_.endObject()); }
  bool start_array(std::size_t) { return open() && handler_.beginArray(); }
  bool end_array() { return close(handler_.endArray()); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    error_ = "invalid JSON at byte " + std::to_string(position);
    return false;
  }

  // True once a whole value has been handed over.
  bool done() const { return done_; }
  const std::string& error() const { return error_; }

 private:
  bool ended(bool ok) {
    if (depth_ == 0) done_ = ok;
    return ok;
  }
  bool open() {
    if (depth_ >= kMaxDepth) {
      error_ = "JSON nested too deeply";
      return false;
    }
    ++depth_;
    return true;
  }
  bool close(bool ok) {
    --depth_;
    return ended(ok);
  }

  Handler& handler_;
  std::size_t depth_ = 0;
  bool done_ = false;
  std::string error_;
};

// Builds our order-preserving Value.
class Builder : public Handler {
 public:
  bool null() override { return put(Value()); }
  bool boolean(bool b) override { return put(Value::boolean(b)); }
  bool number(std::string text) override { return put(Value::numberText(std::move(text))); }
  bool string(std::string s) override { return put(Value::string(std::move(s))); }
  bool beginObject() override { return open(Value::object()); }
  bool key(std::string k) override {
    pendingKey_ = std::move(k);
    return true;
  }
  bool endObject() override { return close(); }
  bool beginArray() override { return open(Value::array()); }
  bool endArray() override { return close(); }

  Value take() { return std::move(result_); }

 private:
  // Attaches a finished value to its container, or makes it the result.
  bool put(Value v) {
    if (stack_.empty()) {
      result_ = std::move(v);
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
};

// The code of the escape "\uXXXX" at the start of `s`, or -1.
long unicodeEscape(std::string_view s) {
  if (s.size() < 6 || s[0] != '\\' || s[1] != 'u') return -1;
  long code = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    int d = hexDigitValue(s[i]);
    if (d < 0) return -1;
    code = code * 16 + d;
  }
  return code;
}

bool highSurrogate(long code) { return code >= 0xD800 && code <= 0xDBFF; }
bool lowSurrogate(long code) { return code >= 0xDC00 && code <= 0xDFFF; }

// The input as the decoder sees it, produced piece by piece as it reads, so that
// no repaired copy of a large document is ever made.
//
// The decoder refuses two things that a document may well hold in a text it
// does not care about, such as a display name cut in the middle of an emoji: a
// \u escape of one half of a surrogate pair, and a byte that is not valid
// UTF-8. Both become U+FFFD, as the writer turns such bytes into U+FFFD, so one
// odd text does not make a whole reply or record unreadable.
//
// The decoder also takes a NUL byte for the end of its input, which would make
// "1", NUL, "garbage" one valid value. A NUL is handed over as the byte 0x01
// instead, which is an error wherever the decoder looks at it: outside a
// string, and inside one, where a raw control byte is invalid anyway.
class RepairedInput {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  RepairedInput() = default;  // the end
  explicit RepairedInput(std::string_view input) : rest_(input) { load(); }

  char operator*() const { return piece_[at_]; }
  RepairedInput& operator++() {
    if (++at_ == piece_.size()) load();
    return *this;
  }
  RepairedInput operator++(int) {
    RepairedInput before = *this;
    ++*this;
    return before;
  }
  // Only the end is compared against: iterators are equal when both are done.
  bool operator==(const RepairedInput& other) const { return piece_.empty() && other.piece_.empty(); }
  bool operator!=(const RepairedInput& other) const { return !(*this == other); }

 private:
  // Takes the next piece of input: bytes passed on as they are, or a replacement.
  void load() {
    at_ = 0;
    if (rest_.empty()) {
      piece_ = {};
      return;
    }
    const auto c = static_cast<unsigned char>(rest_[0]);
    const bool escaped = escaped_;
    escaped_ = false;
    if (c == '\\' && !escaped) {
      const long code = unicodeEscape(rest_);
      if (code < 0) {
        escaped_ = true;  // the next byte is escaped: "\\" followed by "u" is no \u escape
        take(1);
      } else if (highSurrogate(code) && lowSurrogate(unicodeEscape(rest_.substr(6)))) {
        take(12);
      } else if (highSurrogate(code) || lowSurrogate(code)) {
        replace(6, "\\ufffd");
      } else {
        take(6);
      }
    } else if (c == 0) {
      replace(1, "\x01");
    } else if (c < 0x80) {
      // Plain ASCII goes over as one piece up to the next byte that may need
      // repair; the decoder then reads it without a stop per byte here.
      std::size_t n = 1;
      while (n < rest_.size()) {
        const auto next = static_cast<unsigned char>(rest_[n]);
        if (next >= 0x80 || next == '\\' || next == 0) break;
        ++n;
      }
      take(n);
    } else if (std::optional<Utf8Char> ch = decodeUtf8(rest_)) {
      take(ch->length);
    } else {
      replace(1, "\xEF\xBF\xBD");
    }
  }
  void take(std::size_t length) {
    piece_ = rest_.substr(0, length);
    rest_.remove_prefix(length);
  }
  void replace(std::size_t length, std::string_view with) {
    piece_ = with;
    rest_.remove_prefix(length);
  }

  std::string_view rest_;
  std::string_view piece_;
  std::size_t at_ = 0;
  bool escaped_ = false;
};

// The decoder skips a UTF-8 byte order mark at the start of its input as if it
// were white space. JSON has no such white space: a text that starts with the
// mark is no JSON value in either mode, as it is in the middle of a text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Status scan(std::string_view input, Handler& handler, bool strict) {
  if (input.starts_with(kByteOrderMark)) return Error("invalid JSON at byte 1: byte order mark");
  Relay relay(handler);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(RepairedInput(input), RepairedInput(), &relay, nlohmann::json::input_format_t::json,
                                   strict);
  } catch (const std::exception& e) {
    return Error(std::string("invalid JSON: ") + e.what());
  }
  if (!ok || !relay.done()) return Error(relay.error().empty() ? "invalid JSON" : relay.error());
  return {};
}

Result<Value> parse(std::string_view input, bool strict) {
  Builder builder;
  if (Status s = scan(input, builder, strict); !s) return s.error();
  return builder.take();
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return "boolean";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
  }
  return "value";
}

}  // namespace

Result<Value> parseFirst(std::string_view input) { return parse(input, false); }

Result<Value> parseExact(std::string_view input) { return parse(input, true); }

bool nameMatches(std::string_view name, std::string_view wanted) { return equalFold(name, wanted); }

Status scanFirst(std::string_view input, Handler& handler) { return scan(input, handler, false); }

Status scanExact(std::string_view input, Handler& handler) { return scan(input, handler, true); }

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
    return Error("JSON member \"" + std::string(name) + "\" is a " + kindName(v->kind()) + ", not a string");
  }
  out = v->text();
  return {};
}

Status readBool(const Value& object, std::string_view name, bool& out) {
  const Value* v = member(object, name);
  if (v == nullptr || v->isNull()) return {};
  if (v->kind() != Kind::Boolean) {
    return Error("JSON member \"" + std::string(name) + "\" is a " + kindName(v->kind()) + ", not a boolean");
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
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '<':
        case '>':
        case '&':
          appendEscape(out, c);
          break;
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
    case Kind::Null:
      out += "null";
      break;
    case Kind::Boolean:
      out += v.asBool() ? "true" : "false";
      break;
    case Kind::Number:
      out += v.text();
      break;
    case Kind::String:
      appendQuoted(out, v.text());
      break;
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
