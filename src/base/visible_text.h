#pragma once
// Text from a file the user may have edited, made safe to print on a terminal.

#include <string>
#include <string_view>

namespace velnor {

// `text` with every byte a terminal could act on shown instead as "\x" and two
// lower-case hexadecimal digits: the C0 controls (U+0000 to U+001F), DEL
// (U+007F), each byte of a C1 control (U+0080 to U+009F, two bytes in UTF-8,
// such as the CSI "\xc2\x9b"), and every byte that is not part of valid UTF-8.
// A backslash is shown as "\\", so the shown text reads back to the stored
// one. Everything else, letters of any script included, is kept as it is.
std::string visibleText(std::string_view text);

}  // namespace velnor
