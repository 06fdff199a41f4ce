#pragma once
// The program's one JSON module: lenient reading and exact writing.
//
// Reading: `parseFirst` decodes the first JSON value of a text and ignores
// whatever follows it; `parseExact` wants exactly one value with only white space
// around it. Objects keep their members in document order, duplicates included.
// `member` and the `read*` helpers apply the lenient rules used everywhere:
// member names match regardless of ASCII letter case (the last matching member
// wins), unknown members are ignored, a missing member or null leaves the target
// empty, and a value of the wrong type is an error. A byte that is not valid
// UTF-8, or a \u escape of a lone surrogate half, reads as U+FFFD. A NUL byte
// is never taken for the end of the text: outside a string, and before the end
// of the value that is read, it is an error. A UTF-8 byte order mark is not
// white space: a text that starts with one is an error in every mode. `scanFirst` and `scanExact` read
// the same way but hand each value to a Handler as it is decoded, so a caller
// keeps only what it needs of a large document.
//
// Writing: `encode` produces the indented file form (two spaces, no final line
// feed) or the compact wire form. Members are written in the order they were
// added; `Value::sortedObject` builds the byte-ordered form of a map. Inside
// strings <, > and & become \u003c, \u003e, \u0026, U+2028 and U+2029 are
// escaped, and bytes that are not valid UTF-8 become U+FFFD.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace velnor::json {

enum class Kind { Null, Boolean, Number, String, Array, Object };

class Value {
 public:
  using Member = std::pair<std::string, Value>;

  Value() = default;  // null
  static Value null() { return Value(); }
  static Value boolean(bool b);
  static Value number(std::int64_t n);
  static Value numberText(std::string text);  // a number kept as its JSON text
  static Value string(std::string s);
  static Value array(std::vector<Value> items = {});
  static Value object(std::vector<Member> members = {});
  static Value sortedObject(const std::map<std::string, std::string>& members);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isString() const { return kind_ == Kind::String; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool isArray() const { return kind_ == Kind::Array; }

  bool asBool() const { return boolean_; }
  // The text of a string, or the literal text of a number.
  const std::string& text() const { return text_; }
  const std::vector<Value>& items() const { return items_; }
  const std::vector<Member>& members() const { return members_; }

  // Building: append an array item or an object member (kept in this order).
  Value& push(Value item);
  Value& add(std::string name, Value v);

 private:
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

// Decodes the first JSON value in `input`; anything after it is ignored.
// Fails on empty input, invalid JSON or a value that does not end inside `input`.
Result<Value> parseFirst(std::string_view input);

// Decodes `input` as exactly one JSON value with only white space around it.
Result<Value> parseExact(std::string_view input);

// What a streaming read reports, in document order. A false return stops the
// read, which then fails. Numbers arrive as their JSON text (integers in their
// shortest decimal form). Nesting deeper than the reader allows fails before
// the handler sees the opening bracket.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool null() = 0;
  virtual bool boolean(bool b) = 0;
  virtual bool number(std::string text) = 0;
  virtual bool string(std::string text) = 0;
  virtual bool beginObject() = 0;
  virtual bool key(std::string name) = 0;  // before each member's value
  virtual bool endObject() = 0;
  virtual bool beginArray() = 0;
  virtual bool endArray() = 0;
};

// The streaming forms of parseFirst and parseExact. The error is the reader's
// own; a handler that stopped the read keeps its own reason.
Status scanFirst(std::string_view input, Handler& handler);
Status scanExact(std::string_view input, Handler& handler);

// True when a member named `name` matches `wanted`: equal regardless of ASCII case.
bool nameMatches(std::string_view name, std::string_view wanted);

// The member of `object` whose name equals `name` regardless of ASCII case; of
// several, the last. Null when there is none or `object` is not an object.
const Value* member(const Value& object, std::string_view name);

// Lenient readers. A missing member or null leaves `out` unchanged; any other
// type than the wanted one is an error naming the member.
Status readString(const Value& object, std::string_view name, std::string& out);
Status readBool(const Value& object, std::string_view name, bool& out);

// Checks that `v` is an object (null counts as an empty object, as a record
// decoded from null stays empty).
Status requireObject(const Value& v);

enum class Style { Indented, Compact };

// Encodes `v`. Indented: two spaces per level, "key": value, no final line feed.
// Compact: no white space at all.
std::string encode(const Value& v, Style style);

// `s` as a JSON string literal with the program's escaping.
std::string quote(std::string_view s);

}  // namespace velnor::json
