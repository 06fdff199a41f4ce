#pragma once
// SQLite URI filenames for the databases the history import opens.

#include <string>
#include <string_view>

namespace velnor {

// "file://" + the absolute `path` percent-encoded + "?mode=" + `mode` ("ro",
// "rw" or "rwc"). ASCII letters and digits and - _ . ~ $ & + , / : ; = @ stay as
// they are; every other byte becomes "%" and two upper-case hex digits.
std::string sqliteURI(std::string_view path, std::string_view mode);

// The URI under which an official database is read without changing anything
// beside it. A plain read-only open of a database in write-ahead-log mode
// creates its "-wal" and "-shm" files when they are missing and leaves them
// behind; so a log-mode database whose log is missing (no connection has it
// open: the last one to close removes the log) is read as immutable, and one
// whose log exists is read without writing to its shared-memory file. A
// database in rollback-journal mode is read with the plain mode "ro".
std::string officialDatabaseURI(const std::string& path);

}  // namespace velnor
