#pragma once
// The outcome of one desktop history import: four counters, always counted in
// full, and a bounded list of English notes, oldest first.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace velnor {

// One argument of a note's format: a text (for %s), an error (for %v) or an
// integer (for %d). It refers to the caller's value, which must outlive the
// `note` call; nothing is rendered when the note is dropped.
class HistoryNoteArgument {
 public:
  HistoryNoteArgument(std::string_view text) : kind_(Kind::Text), text_(text) {}    // NOLINT
  HistoryNoteArgument(const std::string& text) : kind_(Kind::Text), text_(text) {}  // NOLINT
  HistoryNoteArgument(const char* text) : kind_(Kind::Text), text_(text) {}         // NOLINT
  HistoryNoteArgument(const Error& error) : kind_(Kind::Error), error_(&error) {}   // NOLINT
  template <class T, class = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
  HistoryNoteArgument(T number)  // NOLINT
      : kind_(Kind::Number), number_(static_cast<std::int64_t>(number)) {}

  // The argument as it is printed.
  std::string render() const;

 private:
  enum class Kind { Text, Error, Number };
  Kind kind_;
  std::string_view text_;
  const Error* error_ = nullptr;
  std::int64_t number_ = 0;
};

// `format` with each %s, %v and %d replaced by the next argument's text, in
// order; "%%" prints one percent sign. A directive without an argument left,
// and any other directive, is printed as written.
std::string formatHistoryNote(std::string_view format, std::initializer_list<HistoryNoteArgument> arguments);

struct HistoryReport {
  // The most notes a report holds; later ones are dropped.
  static constexpr std::size_t kMaxNotes = 50;

  std::int64_t imported = 0;  // items copied into the isolated profile by this import
  std::int64_t existing = 0;  // items found already present
  std::int64_t skipped = 0;   // items that failed (each noted while there is room)
  std::int64_t deferred = 0;  // items left for the next import when the deadline passed
  std::vector<std::string> notes;

  // Appends the formatted note unless the report already holds kMaxNotes notes.
  // Never changes a counter: the importer counts the item itself.
  template <class... Args>
  void note(std::string_view format, const Args&... arguments) {
    if (notes.size() >= kMaxNotes) return;
    notes.push_back(formatHistoryNote(format, {HistoryNoteArgument(arguments)...}));
  }
};

// What an importer gives back: its report, meaningful in every case, and the
// error that made the import as a whole fail, if any. Items that failed are
// counted and noted in the report instead, and a passed deadline shows as
// deferred items; neither is an error here.
struct HistoryOutcome {
  HistoryReport report;
  Status error;
};

}  // namespace velnor
