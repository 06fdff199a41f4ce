#include <locale.h>
#include <wctype.h>

#include "base/case_fold.h"

namespace velnor {

namespace {

// NOLINTBEGIN(modernize-use-nullptr): the null locale is (locale_t)0, and locale_t need not be a pointer.

// The character set that folding works in, made on first use; none where the
// system has no UTF-8 locale.
locale_t utf8Locale() {
  static const locale_t locale = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return locale;
}

}  // namespace

char32_t foldCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  locale_t locale = utf8Locale();
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(::towlower_l(::towupper_l(static_cast<wint_t>(c), locale), locale));
}

// NOLINTEND(modernize-use-nullptr)

}  // namespace velnor
