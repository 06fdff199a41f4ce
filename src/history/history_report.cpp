/*
 * Fills a printf-like format from a list of arguments taken in order, each rendered by its own
 * kind, whichever of the letters s, v or d asks for it.
 */
#include "history/history_report.h"

namespace velnor {

std::string HistoryNoteArgument::render() const {
  switch (kind_) {
    case Kind::Text:
      return std::string(text_);
    case Kind::Error:
      return error_->text();
    case Kind::Number:
      return std::to_string(number_);
  }
  return {};
}

std::string formatHistoryNote(std::string_view format, std::initializer_list<HistoryNoteArgument> arguments) {
  std::string out;
  out.reserve(format.size());
  auto next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char directive = format[i + 1];
    if (directive == '%') {
      out += '%';
      ++i;
    } else if ((directive == 's' || directive == 'v' || directive == 'd') && next != arguments.end()) {
      out += next->render();
      ++next;
      ++i;
    } else {
      // An unknown directive, or one with no argument left, stays as written: "%s of %s" with only
      // 3 gives "3 of %s".
      out += c;
    }
  }
  return out;
}

}  // namespace velnor
