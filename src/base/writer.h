#pragma once
// Where a command writes its normal output: standard output for the command
// line, a buffer for the wizard, which sends it back in a reply.

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

class Writer {
 public:
  virtual ~Writer() = default;
  // Succeeds only once all of `text` has been handed to its destination.
  virtual Status write(std::string_view text) = 0;
};

// How long a write waits for a reader that has stopped taking output (a full
// pipe opened without blocking) before it fails.
inline constexpr std::chrono::milliseconds kOutputPatience{10000};

// The program's standard streams, by descriptor number (the same on every system).
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The text before the cause of a failed output write.
inline constexpr std::string_view kOutputWriteFailed = "не удалось записать вывод";

// Writes straight to an open descriptor (standard output), with no buffer in
// between: when write returns success, every byte is with the reader, so a
// command never reports success for output that was lost. A full non-blocking
// pipe is waited on for at most `patience`. A reader that has gone away is an
// error like any other (the write never ends the process by SIGPIPE). Errors
// read "не удалось записать вывод: " and the cause; they never hold the text.
// On Windows a console is given the text as characters (the console's own
// code page plays no part); a pipe or a file gets the UTF-8 bytes.
class DescriptorWriter : public Writer {
 public:
  explicit DescriptorWriter(int fd, std::chrono::milliseconds patience = kOutputPatience)
      : fd_(fd), patience_(patience) {}
  Status write(std::string_view text) override;

 private:
  int fd_;
  // (Pipes on Windows block: the system waits there, and this goes unused.)
  [[maybe_unused]] std::chrono::milliseconds patience_;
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
