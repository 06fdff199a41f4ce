#pragma once
// SQLite URI filenames for the databases the history import opens.

#include <string>
#include <string_view>

namespace velnor {

// "file://" + the absolute `path` percent-encoded + "?mode=" + `mode` ("ro",
// "rw" or "rwc"). ASCII letters and digits and - _ . ~ $ & + , / : ; = @ stay as
// they are; every other byte becomes "%" and two upper-case hex digits.
std::string sqliteURI(std::string_view path, std::string_view mode);

}  // namespace velnor
