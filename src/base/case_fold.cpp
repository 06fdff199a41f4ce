#include "base/case_fold.h"

#include <climits>
#include <locale>
#include <optional>
#include <stdexcept>

#include "base/utf8.h"

namespace velnor {

namespace {

// The wide-character classes of the system's UTF-8 character set, made on
// first use; none where the system has no UTF-8 locale (only ASCII folds then).
const std::ctype<wchar_t>* wideClasses() {
  static const std::optional<std::locale> locale = []() -> std::optional<std::locale> {
    for (const char* name : {"C.UTF-8", "en_US.UTF-8"}) {
      try {
        return std::locale(name);
      } catch (const std::runtime_error&) {
        // not on this system: the next one
      }
    }
    return std::nullopt;
  }();
  return locale ? &std::use_facet<std::ctype<wchar_t>>(*locale) : nullptr;
}

}  // namespace

char32_t foldCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  const std::ctype<wchar_t>* classes = wideClasses();
  if (classes == nullptr || c > static_cast<char32_t>(WCHAR_MAX)) return c;
  return static_cast<char32_t>(classes->tolower(classes->toupper(static_cast<wchar_t>(c))));
}

bool equalFoldingCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  while (!a.empty() && !b.empty()) {
    std::optional<Utf8Char> x = decodeUtf8(a), y = decodeUtf8(b);
    if (!x || !y) {
      if (x || y || a[0] != b[0]) return false;
      a.remove_prefix(1);
      b.remove_prefix(1);
      continue;
    }
    if (x->code != y->code && foldCase(x->code) != foldCase(y->code)) return false;
    a.remove_prefix(x->length);
    b.remove_prefix(y->length);
  }
  return a.empty() && b.empty();
}

}  // namespace velnor
