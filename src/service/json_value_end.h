#pragma once
// Finds where the first JSON value of a stream ends, so that a reply can be read
// only as far as the decoder will look: whatever follows that value is ignored
// anyway, and a reply that goes on forever after it need not be waited for.

#include <string_view>

namespace velnor {

// Fed the stream piece by piece, says once the first value is complete. It only
// tracks nesting and strings; validating is the decoder's job. For valid JSON it
// reports the end exactly when the value's last byte (or, for a number or a
// literal, the byte after it) has been fed; invalid JSON may be reported
// complete early, which the decoder then rejects as it would have anyway.
class JsonValueEnd {
 public:
  // Feeds the next piece; true once the first value has ended.
  bool feed(std::string_view piece);
  bool ended() const { return ended_; }

 private:
  bool started_ = false;
  bool ended_ = false;
  bool scalar_ = false;  // a number or a literal at the top
  bool inString_ = false;
  bool escaped_ = false;
  long depth_ = 0;
};

}  // namespace velnor
