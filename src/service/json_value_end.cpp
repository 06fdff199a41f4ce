/*
 * Scans the stream byte by byte and keeps its state between calls, so a piece may end anywhere,
 * even between a backslash and the byte it escapes.
 */
#include "service/json_value_end.h"

namespace velnor {

namespace {

bool whiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that can continue a number or one of true, false, null.
bool scalarByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool JsonValueEnd::feed(std::string_view piece) {
  for (char c : piece) {
    if (ended_) break;
    if (!started_) {
      if (whiteSpace(c)) continue;
      started_ = true;
      if (c == '{' || c == '[') {
        depth_ = 1;
      } else if (c == '"') {
        inString_ = true;
      } else {
        scalar_ = true;
      }
      continue;
    }
    if (scalar_) {
      // A scalar has no closing byte of its own: in "12," the comma ends it, while "12" at the end
      // of the stream leaves ended_ false.
      if (!scalarByte(c)) ended_ = true;
      continue;
    }
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
        if (depth_ == 0) ended_ = true;
      }
      continue;
    }
    if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      // Bracket kinds are not compared, so "[}" ends too; "[[1]]" takes the depth through 1, 2, 1,
      // 0.
      if (--depth_ == 0) ended_ = true;
    }
  }
  return ended_;
}

}  // namespace velnor
