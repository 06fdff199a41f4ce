#pragma once
// Simple Unicode case folding of UTF-8 text, for names that another program
// compares without regard to letter case. The characters beyond ASCII are
// folded as the system's UTF-8 character set knows them (its C++ locale);
// where the system has none, only ASCII folds.

#include <string_view>

namespace velnor {

// `c` folded: its lower case, taken from its upper case (so that characters
// with several lower forms meet in one).
char32_t foldCase(char32_t c);

// Equal under simple case folding, character by character; bytes that are not
// UTF-8 must be equal as they are.
bool equalFoldingCase(std::string_view a, std::string_view b);

}  // namespace velnor
