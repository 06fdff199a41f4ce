/*
 * Walks JSON as raw text with one small state machine that tracks strings, escapes and nesting
 * byte by byte. Splitting an object first compacts it, so the loop can step from name to colon to
 * value to comma without meeting white space. The end detector keeps its machine between calls, so
 * a value may be cut anywhere, even inside an escape.
 */
#include "base/json_raw.h"

#include "base/json.h"

namespace velnor {

namespace json {

namespace {

bool whiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that can continue a number or one of true, false, null.
bool scalarByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

// Where the string literal starting at `start` (its opening quote) ends: the
// index after its closing quote.
std::size_t stringEnd(std::string_view text, std::size_t start) {
  // Starting on the opening quote puts the scanner inside the string at once, so the first byte
  // that leaves it is the closing quote: "a" at 0 gives 3.
  RawScanner scanner;
  for (std::size_t i = start; i < text.size(); ++i) {
    scanner.take(text[i]);
    if (!scanner.inString()) return i + 1;
  }
  return text.size();
}

// Where the compact value starting at `start` ends: the first ',', '}' or ']'
// at its own nesting level outside strings.
std::size_t valueEnd(std::string_view text, std::size_t start) {
  RawScanner scanner;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    // Checked before the byte is taken, since a closing brace at depth 0 belongs to the enclosing
    // object. In {"a":[1,2],"b":3} a start of 5 gives 10, as the inner comma lies at depth 1.
    if (!scanner.inString() && scanner.depth() == 0 && (c == ',' || c == '}' || c == ']')) return i;
    scanner.take(c);
  }
  return text.size();
}

}  // namespace

void RawScanner::take(char c) {
  if (inString_) {
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      inString_ = false;
    }
    return;
  }
  if (c == '"') {
    inString_ = true;
  } else if (c == '{' || c == '[') {
    ++depth_;
  } else if (c == '}' || c == ']') {
    --depth_;
  }
}

std::string compactText(std::string_view valid) {
  std::string out;
  out.reserve(valid.size());
  RawScanner scanner;
  for (char c : valid) {
    const bool quoted = scanner.inString();
    scanner.take(c);
    if (quoted || scanner.inString() || !whiteSpace(c)) out += c;
  }
  return out;
}

Result<std::map<std::string, std::string>> rawMembers(std::string_view valid) {
  const std::string text = compactText(valid);
  std::map<std::string, std::string> members;
  if (text == "null") return members;
  const Error notObject("not a JSON object");
  if (text.size() < 2 || text.front() != '{') return notObject;
  std::size_t at = 1;
  while (at < text.size() && text[at] == '"') {
    const std::size_t nameEnd = stringEnd(text, at);
    Result<Value> name = parseExact(std::string_view(text).substr(at, nameEnd - at));
    if (!name.ok() || nameEnd >= text.size() || text[nameEnd] != ':') return notObject;
    const std::size_t end = valueEnd(text, nameEnd + 1);
    members[name->text()] = text.substr(nameEnd + 1, end - nameEnd - 1);
    if (end >= text.size() || text[end] != ',') break;
    at = end + 1;
  }
  return members;
}

}  // namespace json

bool JsonValueEnd::feed(std::string_view piece) {
  for (char c : piece) {
    if (ended_) break;
    if (!started_) {
      if (json::whiteSpace(c)) continue;
      started_ = true;
      scalar_ = c != '{' && c != '[' && c != '"';
      if (!scalar_) scanner_.take(c);
      continue;
    }
    if (scalar_) {
      // A number has no closing byte: 12 ends only when a comma, say, follows, and a stream
      // stopping after 12 leaves ended_ false.
      if (!json::scalarByte(c)) ended_ = true;
      continue;
    }
    scanner_.take(c);
    if (!scanner_.inString() && scanner_.depth() == 0) ended_ = true;
  }
  return ended_;
}

}  // namespace velnor
