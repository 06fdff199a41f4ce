#pragma once
// Where a command writes its normal output: standard output for the command
// line, a buffer for the wizard, which sends it back in a reply.

#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Status write(std::string_view text) = 0;
};

// Writes to a stdio stream (standard output).
class StreamWriter : public Writer {
 public:
  explicit StreamWriter(std::FILE* stream) : stream_(stream) {}
  Status write(std::string_view text) override;

 private:
  std::FILE* stream_;
};

// Collects the text in memory.
class BufferWriter : public Writer {
 public:
  Status write(std::string_view text) override {
    text_.append(text);
    return {};
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace velnor
