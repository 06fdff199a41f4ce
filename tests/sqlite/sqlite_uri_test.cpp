/*
 * Checks sqliteURI against a table of paths and modes, comparing whole URIs.
 */
#include "sqlite/sqlite_uri.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(SqliteURI, EncodesEveryByteOutsideTheKeptSet) {
  struct Case {
    const char* path;
    const char* mode;
    const char* uri;
  } cases[] = {
      {"/Users/me/.codex/state_5.sqlite", "ro", "file:///Users/me/.codex/state_5.sqlite?mode=ro"},
      {"/a b/#c?d%e", "rw", "file:///a%20b/%23c%3Fd%25e?mode=rw"},
      {"/k-_.~$&+,/:;=@z", "rwc", "file:///k-_.~$&+,/:;=@z?mode=rwc"},
      {"/\xc3\xa9\"'\\", "ro", "file:///%C3%A9%22%27%5C?mode=ro"},
      {"/tab\there", "ro", "file:///tab%09here?mode=ro"},
  };
  // The é of the fourth path is two UTF-8 bytes, so it becomes two escapes, %C3%A9: encoding works
  // on bytes, not on characters.
  for (const Case& c : cases) EXPECT_EQ(sqliteURI(c.path, c.mode), c.uri) << c.path;
}

}  // namespace
}  // namespace velnor
