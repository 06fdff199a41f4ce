#pragma once
// Entry points of the desktop integration.

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "service/catalogue.h"

namespace velnor {

// A place a command writes its normal output to.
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

// Fails unless standard output (fd) is a pipe, so the key is never shown on a terminal.
Status requireDesktopCredentialPipe(int fd);

// `velnor desktop prepare|open|credential CLIENT`.
Status runDesktopAction(const std::vector<std::string>& words, const std::vector<model>& models,
                        Writer& out);

// `velnor desktop-bridge`: one JSON request on `in`, one response on `out`.
Status runDesktopBridge(std::FILE* in, Writer& out);

}  // namespace velnor
