# Turns a text asset into a C++ source file that defines it as a string_view.
# Build settings named as @VARIABLE@ in the asset (the key prefix of the page)
# are filled in first, so the program carries the finished text; so is the
# page's copy of the client table (@VELNOR_PAGE_TABLES@, read from the JSON
# file PAGE_TABLES).
if(DEFINED PAGE_TABLES)
  file(READ ${PAGE_TABLES} VELNOR_PAGE_TABLES)
endif()
configure_file(${INPUT} ${OUTPUT}.configured @ONLY)
file(READ ${OUTPUT}.configured content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT}
"// Generated from assets/wizard.html; do not edit.\n#include <string_view>\nnamespace velnor {\nnamespace {\nconstexpr char pageBytes[] = {${bytes} '\\0'};\n}\nextern const std::string_view wizardPageTemplate(pageBytes, ${byte_count});\n}  // namespace velnor\n")
