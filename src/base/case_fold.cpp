#include "base/case_fold.h"

#include <optional>

#include "base/utf8.h"

namespace velnor {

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
