#pragma once
// Errors are values. An `Error` carries a text and, optionally, the error that
// caused it; its full text is "outer: cause". Functions return `Status` (an error
// or nothing) or `Result<T>` (a value or an error); nothing is thrown across
// module lines.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace velnor {

// A shared error that callers test for by identity, through any wrapping
// (for example "the file does not exist"). Define sentinels as static objects.
struct Sentinel {
  std::string_view text;
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  // An error that *is* the sentinel: its text is the sentinel's text.
  explicit Error(const Sentinel& sentinel) : message_(sentinel.text), kind_(&sentinel) {}
  // A sentinel-kind error with a more specific text (e.g. naming the file).
  Error(const Sentinel& sentinel, std::string message) : message_(std::move(message)), kind_(&sentinel) {}

  // "outer: cause". The result is(kind) whenever the cause is.
  static Error wrap(std::string outer, Error cause);

  // The full text shown to the user.
  std::string text() const;
  // This error's own text, without its cause.
  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error in its cause chain is of the sentinel's kind.
  bool is(const Sentinel& sentinel) const;

 private:
  std::string message_;
  const Sentinel* kind_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

// An error or nothing.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(state_); }
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> state_;
};

// Sentinels shared across the program.
extern const Sentinel errNotExist;  // the named file or directory does not exist

}  // namespace velnor
