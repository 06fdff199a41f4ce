#pragma once
// The session records of the official Claude Desktop profile.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace velnor {

// One official session record file found on disk.
struct ClaudeSessionRecord {
  std::string path;         // full path of the record file
  std::string accountID;    // the account directory it lies in
  std::string orgID;        // the organisation directory it lies in
  std::int64_t lastAt = 0;  // modification time, milliseconds since 1970-01-01 UTC
};

// Every record file <sessions>/<account>/<organisation>/local_<id>.json, the
// two directories named by UUIDs, newest first (equal times in no particular
// order). Links are not followed, also not one in the place of `sessionsDir`
// (which then holds no records); an account or organisation directory that
// cannot be listed, or a record whose status cannot be read, is passed over. A
// missing `sessionsDir` gives an empty list; any other failure to list it is
// the error.
Result<std::vector<ClaudeSessionRecord>> officialClaudeRecords(const std::string& sessionsDir);

}  // namespace velnor
