#pragma once
// JSON read as raw text, for code that keeps values as they are written (a
// record rewritten byte for byte) or reads a stream only as far as its first
// value. One scanner follows the strings, escapes and nesting for all of it;
// validating is the decoder's job (base/json.h).

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

namespace json {

// Follows raw JSON text byte by byte: whether a byte lies inside a string
// literal and how deeply the text is nested in arrays and objects there.
class RawScanner {
 public:
  // Takes the next byte. An opening quote starts a string, its closing quote
  // ends it; brackets and braces outside strings nest and unnest.
  void take(char c);
  bool inString() const { return inString_; }
  long depth() const { return depth_; }

 private:
  bool inString_ = false;
  bool escaped_ = false;
  long depth_ = 0;
};

// `valid` (a valid JSON text) without the white space between its tokens.
std::string compactText(std::string_view valid);

// The members of the JSON object `valid`, each value's text as written but for
// the white space between its tokens, by decoded name; of duplicate names the
// last. A text that is null gives no members; one that is no object fails.
Result<std::map<std::string, std::string>> rawMembers(std::string_view valid);

}  // namespace json

// Fed the stream piece by piece, says once the first value is complete. For
// valid JSON it reports the end exactly when the value's last byte (or, for a
// number or a literal, the byte after it) has been fed; invalid JSON may be
// reported complete early, which the decoder then rejects as it would have
// anyway. So a reply can be read only as far as the decoder will look:
// whatever follows that value is ignored anyway, and a reply that goes on
// forever after it need not be waited for.
class JsonValueEnd {
 public:
  // Feeds the next piece; true once the first value has ended.
  bool feed(std::string_view piece);
  bool ended() const { return ended_; }

 private:
  json::RawScanner scanner_;
  bool started_ = false;
  bool ended_ = false;
  bool scalar_ = false;  // a number or a literal at the top
};

}  // namespace velnor
