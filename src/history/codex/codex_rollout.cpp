#include "history/codex/codex_rollout.h"

#include <cstring>
#include <memory>

#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "history/codex/codex_provider_line.h"
#include "history/history_copy.h"

namespace velnor {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;  // 1 MiB, read into and written from

// Only lines that hold this are looked at closer; both texts to replace
// hold it.
constexpr std::string_view kProviderMarker = "\"model_provider";

constexpr std::string_view kSessionMetaText = "\"model_provider\":\"openai\"";
constexpr std::string_view kThreadSettingsText = "\"model_provider_id\":\"openai\"";
constexpr std::string_view kProvider = "velnor";  // as long as "openai"

// Which text of the line names the provider to switch, if any.
std::string_view providerText(std::string_view line) {
  switch (codexProviderLine(line)) {
    case CodexProviderLine::SessionMeta:
      return kSessionMetaText;
    case CodexProviderLine::ThreadSettings:
      return kThreadSettingsText;
    case CodexProviderLine::Other:
      break;
  }
  return {};
}

// The offset of the "openai" to overwrite in `line`, or npos when the line
// stays as it is.
std::size_t switchOffset(std::string_view line) {
  // A line that holds neither text to replace stays as it is whatever it
  // says, so it is not read as JSON.
  if (line.find(kSessionMetaText) == std::string_view::npos &&
      line.find(kThreadSettingsText) == std::string_view::npos) {
    return std::string_view::npos;
  }
  std::string_view text = providerText(line);
  if (text.empty()) return std::string_view::npos;
  std::size_t first = line.find(text);
  if (first == std::string_view::npos) return std::string_view::npos;
  // Exactly one occurrence, counted without overlaps.
  if (line.find(text, first + text.size()) != std::string_view::npos) return std::string_view::npos;
  return first + text.size() - 1 - kProvider.size();
}

// The offset of the last line feed in data[0, size), or npos.
std::size_t lastLineFeed(const char* data, std::size_t size) { return std::string_view(data, size).rfind('\n'); }

// Switches the provider in place in the whole lines of data[0, size) (the
// last may lack its line feed at the end of the input): the replacement is as
// long as the text it replaces, so the bytes read are written as they are.
// Only lines holding the marker are looked at closer.
void switchLines(char* data, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    const std::size_t found = std::string_view(data + at, size - at).find(kProviderMarker);
    if (found == std::string_view::npos) return;
    std::size_t marker = at + found;
    std::size_t before = lastLineFeed(data + at, marker - at);
    std::size_t lineStart = before == std::string_view::npos ? at : at + before + 1;
    const void* after = std::memchr(data + marker, '\n', size - marker);
    std::size_t lineEnd = after ? static_cast<std::size_t>(static_cast<const char*>(after) - data) + 1 : size;
    std::size_t offset = switchOffset(std::string_view(data + lineStart, lineEnd - lineStart));
    if (offset != std::string_view::npos) std::memcpy(data + lineStart + offset, kProvider.data(), kProvider.size());
    at = lineEnd;
  }
}

// The lines of data[0, size), switched, written whole to `fd`.
Status writeLines(int fd, char* data, std::size_t size, const std::string& name) {
  switchLines(data, size);
  return writeAll(fd, std::string_view(data, size), name);
}

// The read buffer, kept for the next file: an import copies thousands of
// rollouts, and a fresh buffer for each costs the allocator's trips to the
// kernel and a page fault for every page the copy touches. Not zeroed: only
// what was read into it is looked at.
char* rolloutBuffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  return buffer.get();
}

// Copies the source into the new file `target` names, unless the source is
// no regular file within the limit; a target that appears meanwhile is left as
// it is.
Status copyNewRollout(const std::string& source, const std::string& target,
                      const std::optional<HistoryDeadline>& deadline) {
  Result<FileInfo> seen = lstatPath(source);
  if (!seen.ok()) return seen.error();
  if (!seen->isRegular) return Error("not a regular file");
  if (seen->size > kHistoryFileLimit) {
    return Error("larger than " + std::to_string(kHistoryFileLimit >> 20) + " MiB, left in the official app");
  }

  // Should the source have been swapped for a link or a pipe since it was
  // looked at, it is refused without waiting for a writer.
  Result<RegularFile> in = RegularFile::open(source, RegularFileAccess::read);
  if (!in.ok()) return in.error();

  Result<NewFile> file = newHistoryFile(dirName(target));
  if (!file.ok()) return file.error();
  if (Status s = rewriteCodexRollout(in->descriptor(), kHistoryReadLimit, file->fd(), source, file->name(), seen->size,
                                     kCodexRolloutLineLimit, deadline);
      !s.ok()) {
    return s;
  }
  Result<bool> linked = publishHistoryCopy(*file, target);
  if (!linked.ok()) return linked.error();
  return {};
}

}  // namespace

std::string switchCodexProvider(std::string_view line) {
  std::string out(line);
  std::size_t at = switchOffset(line);
  if (at != std::string_view::npos) out.replace(at, kProvider.size(), kProvider);
  return out;
}

Status rewriteCodexRollout(int in, std::int64_t limit, int out, const std::string& sourceName,
                           const std::string& targetName, std::int64_t size, std::size_t lineLimit,
                           std::optional<HistoryDeadline> deadline) {
  // buffer[0, pending) holds the start of a line whose end has not been read
  // yet; a line longer than the buffer moves to a larger one of this call's
  // own, since a line is held whole up to lineLimit. Past that the line is
  // passed through: written as it is read, up to its line feed.
  std::size_t capacity = kBufferSize;
  char* buffer = rolloutBuffer();
  std::unique_ptr<char[]> grown;
  std::size_t pending = 0;
  bool passing = false;    // inside a line too long to hold
  std::int64_t total = 0;  // bytes read so far
  std::int64_t nextCheck = kCopyCheckBytes;

  // Writes data[0, size): the rest of a passed-through line as it is, then
  // whole lines switched.
  auto write = [&](char* data, std::size_t size) -> Status {
    if (passing) {
      const void* end = std::memchr(data, '\n', size);
      const std::size_t raw = end ? static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1 : size;
      if (Status s = writeAll(out, std::string_view(data, raw), targetName); !s.ok()) return s;
      if (end == nullptr) return {};
      passing = false;
      data += raw;
      size -= raw;
    }
    return writeLines(out, data, size, targetName);
  };

  for (;;) {
    if (pending == capacity) {
      if (capacity >= lineLimit) {
        if (Status s = writeAll(out, std::string_view(buffer, pending), targetName); !s.ok()) return s;
        pending = 0;
        passing = true;
      } else {
        std::unique_ptr<char[]> larger(new char[capacity * 2]);
        std::memcpy(larger.get(), buffer, pending);
        grown = std::move(larger);
        buffer = grown.get();
        capacity *= 2;
      }
    }
    if (deadline && total >= nextCheck) {
      if (Status s = deadline->check(); !s.ok()) return s;
      nextCheck = total + kCopyCheckBytes;
    }
    std::size_t want = capacity - pending;
    if (static_cast<std::int64_t>(want) > limit - total) want = static_cast<std::size_t>(limit - total);
    Result<std::size_t> got = want == 0 ? Result<std::size_t>(0) : readChunk(in, buffer + pending, want, sourceName);
    if (!got.ok()) {
      // What was read before the failure is written, as for any last line.
      if (Status s = write(buffer, pending); !s.ok()) return s;
      return got.error();
    }
    const std::size_t n = *got;
    if (n == 0) return write(buffer, pending);
    total += static_cast<std::int64_t>(n);
    std::size_t filled = pending + n;
    // A read that stops short exactly at the size the file was seen with has
    // reached its end: one more read would only say so.
    if (n < want && total == size) return write(buffer, filled);
    // Only the bytes just read can hold the last line feed: what was pending
    // had none.
    std::size_t last = lastLineFeed(buffer + pending, n);
    if (last == std::string_view::npos) {
      if (passing) {
        if (Status s = writeAll(out, std::string_view(buffer, filled), targetName); !s.ok()) return s;
        filled = 0;
      }
      pending = filled;
      continue;
    }
    std::size_t complete = pending + last + 1;
    if (Status s = write(buffer, complete); !s.ok()) return s;
    pending = filled - complete;
    std::memmove(buffer, buffer + complete, pending);
  }
}

Status copyCodexRollout(const std::string& source, const std::string& target, std::optional<HistoryDeadline> deadline) {
  // Nothing is looked up at the target first: an import copies the rollouts
  // of threads it has not imported yet, so the target is almost never there,
  // and the link that publishes the copy never replaces what is.
  Status copied = copyNewRollout(source, target, deadline);
  if (copied.ok()) return copied;
  if (lstatPath(target).ok()) return {};
  return copied;
}

}  // namespace velnor
