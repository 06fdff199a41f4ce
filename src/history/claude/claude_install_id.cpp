#include "history/claude/claude_install_id.h"

#include "base/ascii.h"
#include "base/base64.h"
#include "base/fs.h"
#include "base/hex.h"
#include "base/path.h"
#include "base/random.h"
#include "base/regular_file.h"
#include "base/utf8.h"
#include "history/claude/claude_names.h"
#include "history/history_copy.h"

namespace velnor {

namespace {

constexpr std::int64_t kInstallIDLimit = 256;

// Creates the install-id file with `id`, whole or not at all: written to a new
// file, flushed to stable storage and published with a hard link, so that
// neither a failed write, nor a killed process, nor a power cut leaves an empty
// or partial id that every later import would refuse. True when this process
// created it, false when it already existed.
Result<bool> createInstallID(const std::string& path, const std::string& id) {
  auto file = newHistoryFile(dirName(path));
  if (!file.ok()) return file.error();
  if (Status written = file->writeWhole(encodeBase64(id), /*flush=*/true); !written.ok()) return written.error();
  return file->publishIfAbsent(path);
}

}  // namespace

Result<std::string> readClaudeInstallID(const std::string& path) {
  auto content = readRegularFile(path, kInstallIDLimit);
  if (!content.ok()) {
    if (content.error().is(errNotRegularFile) || content.error().is(errFileTooLarge)) {
      return Error("Claude install id is not a plain file");
    }
    return content.error();
  }
  auto decoded = decodeBase64(trimSpace(*content));
  if (!decoded) return Error("Claude install id is not a UUID");
  std::string id = asciiLowered(trimSpace(*decoded));
  if (!isUUID(id)) return Error("Claude install id is not a UUID");
  return id;
}

Result<std::string> newUUID() {
  auto random = token();
  if (!random.ok()) return random.error();
  auto nibble = [&](std::size_t i) { return static_cast<unsigned>(hexDigitValue((*random)[i])); };
  unsigned char bytes[16];
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(nibble(2 * i) << 4 | nibble(2 * i + 1));
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += lowerHexDigit(bytes[i] >> 4);
    out += lowerHexDigit(bytes[i]);
  }
  return out;
}

Result<ClaudeTenancy> claudeVelnorTenancy(const std::string& appData) {
  if (Status made = makeDirs(appData, 0700); !made.ok()) return made.error();
  const std::string path = joinPath({appData, "ant-did"});
  auto id = readClaudeInstallID(path);
  if (!id.ok()) {
    if (!id.error().is(errNotExist)) return id.error();
    auto fresh = newUUID();
    if (!fresh.ok()) return fresh.error();
    auto created = createInstallID(path, *fresh);
    if (!created.ok()) return created.error();
    id = readClaudeInstallID(path);
    if (!id.ok()) return id.error();
  }
  return ClaudeTenancy{*id, std::string(kClaudeOrganisationID)};
}

}  // namespace velnor
