/*
 * Links errors into chains and walks them from the outermost to the innermost cause.
 */
#include "base/error.h"

namespace velnor {

const Sentinel errNotExist{"file does not exist"};

Error Error::wrap(std::string outer, Error cause) {
  Error e(std::move(outer));
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

std::string Error::text() const {
  if (!cause_) return message_;
  return message_ + ": " + cause_->text();
}

bool Error::is(const Sentinel& sentinel) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    // Compares addresses, so another sentinel with the same text does not match.
    if (e->kind_ == &sentinel) return true;
  }
  return false;
}

}  // namespace velnor
