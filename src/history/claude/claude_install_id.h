#pragma once
// The identity under which the isolated Claude Desktop profile files its
// session records: the profile's own install id and a fixed organisation id.

#include <string>
#include <string_view>

#include "base/error.h"

namespace velnor {

// The organisation id of every imported record, the same on every machine.
inline constexpr std::string_view kClaudeOrganisationID = "00000000-0000-4000-8000-000000000001";

struct ClaudeTenancy {
  std::string installID;  // lower-case UUID
  std::string organisationID;
};

// The install id of the isolated Claude Desktop data directory `appData`
// (created 0700 when missing), read from its "ant-did" file. A missing file is
// created (0600) with a new id, whole or not at all, and never rewritten
// afterwards; when another process creates it first, that process's id is used.
Result<ClaudeTenancy> claudeVelnorTenancy(const std::string& appData);

// The id kept in an install-id file: Base64 of a UUID, white space around
// either form ignored, returned in lower case. Fails with "Claude install id is
// not a plain file" for anything but a regular file of at most 256 bytes, and
// with "Claude install id is not a UUID" for other content. A missing file
// gives the system's errNotExist error.
Result<std::string> readClaudeInstallID(const std::string& path);

// A fresh random version-4 UUID in lower-case text; fails only when the
// random source does.
Result<std::string> newUUID();

}  // namespace velnor
