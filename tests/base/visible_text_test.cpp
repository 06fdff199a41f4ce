/*
 * Pins, one row for each kind of input, which bytes are shown as \xNN in lowercase hex and which
 * pass unchanged.
 */
#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

TEST(VisibleText, ShowsEveryByteATerminalWouldActOnAsAnEscape) {
  struct Case {
    std::string what, text, shown;
  };
  // The C1 row splits its literal after \x9b because a hex escape takes in all hex digits that
  // follow, here the 2 of "2J". A backslash is doubled so that a typed \x1b can't be mistaken for
  // an escaped ESC byte.
  const Case cases[] = {
      {"a model id as it is", "qwen/qwen3-coder:free", "qwen/qwen3-coder:free"},
      {"letters of other scripts as they are", "модель ✓ 模型", "модель ✓ 模型"},
      {"an OSC 52 clipboard write", "m\x1b]52;c;aGk=\x07", "m\\x1b]52;c;aGk=\\x07"},
      {"a screen clear", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"line breaks and a tab", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 controls, both bytes",
       "\xc2\x80 \xc2\x9b"
       "2J \xc2\x9f",
       "\\xc2\\x80 \\xc2\\x9b2J \\xc2\\x9f"},
      {"the first character past C1", "\xc2\xa0", "\xc2\xa0"},
      {"bytes that are not UTF-8", "a\xff\xfe", "a\\xff\\xfe"},
      {"a sequence cut short", "a\xe2\x9c", "a\\xe2\\x9c"},
      {"an overlong form of ESC", "\xc0\x9b", "\\xc0\\x9b"},
      {"a backslash, so the escapes read back", "a\\x1b", "a\\\\x1b"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(visibleText(c.text), c.shown) << c.what;
}

}  // namespace
}  // namespace velnor
