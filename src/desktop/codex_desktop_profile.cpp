#include "desktop/codex_desktop_profile.h"

#include <cerrno>

#include "base/json.h"
#include "base/new_file.h"
#include "base/path.h"
#include "base/utf8.h"
#include "desktop/profile_checks.h"

namespace velnor {

namespace {

// The fixed parts of the managed text, between its three variable values.
constexpr std::string_view kModelLine = "model = ";
constexpr std::string_view kBeforeBase =
    "\n"
    "model_provider = \"velnor\"\n"
    "cli_auth_credentials_store = \"file\"\n"
    "\n"
    "[model_providers.velnor]\n"
    "name = \"Velnor\"\n"
    "base_url = ";
constexpr std::string_view kBeforeCommand =
    "\n"
    "wire_api = \"responses\"\n"
    "\n"
    "[model_providers.velnor.auth]\n"
    "command = ";
constexpr std::string_view kEnding = "\nargs = [\"desktop\", \"credential\", \"codex\"]\n";

constexpr std::string_view kApiPath = "/v1";
constexpr off_t kSizeLimit = 65536;

// The JSON string `quoted` decodes to, or nothing.
std::optional<std::string> decodeString(std::string_view quoted) {
  Result<json::Value> value = json::parseExact(quoted);
  if (!value || !value->isString()) return std::nullopt;
  return value->text();
}

bool sameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

// True when `path` is still the file `seen` that held `previous`.
bool unchanged(const std::string& path, const FileInfo& seen, std::string_view previous) {
  Result<FileInfo> now = lstatPath(path);
  if (!now || !now->isRegular || !sameFile(seen, *now)) return false;
  Result<std::string> content = readFilePrefix(path, kSizeLimit + 1);
  return content && *content == previous;
}

// Puts the new text (in `temporary`) in the place of `path`, but only while
// `path` is still the file `seen` that held `previous`; a change made by anyone
// else before or during the replacement stays, and the call then succeeds
// without writing, as when the change was seen before.
//
// Checking and then renaming would leave a window in which a change could land
// and be replaced. Instead the two names are swapped in one step, and the file
// that the swap took out of place is checked: if it is not the one that was
// read, it is put back over the new text. Where the file system cannot swap,
// the check just made is followed by a rename, window and all.
Status replaceUnchanged(NewFile& temporary, const std::string& path, const FileInfo& seen, std::string_view previous) {
  Result<bool> swapped = exchangePaths(temporary.name(), path);
  if (!swapped) {
    if (swapped.error().is(errNotExist)) return {};  // removed meanwhile: that stays
    return swapped.error();
  }
  if (!*swapped) return temporary.publishReplacing(path);
  // The temporary name now holds the file that was in place, which is dropped.
  // The new text is in place by now: a name that cannot be removed is a stray
  // file of ours, not a failed write.
  if (unchanged(temporary.name(), seen, previous)) {
    const std::string replaced = temporary.name();
    temporary.keep();
    discardFile(replaced);
    return {};
  }

  // The file that was in place goes back over the new text.
  const std::string kept = temporary.name();
  Status back = temporary.publishReplacing(path);
  if (back.ok()) return {};
  // The changed file could not go back: it must not be removed with the name.
  temporary.keep();
  return Error::wrap("конфигурация Codex Desktop изменилась во время записи, ваша версия сохранена в " + kept,
                     back.error());
}

}  // namespace

std::string codexTOMLString(std::string_view text) {
  const std::string quoted = json::quote(text);
  std::string out;
  out.reserve(quoted.size());
  for (char c : quoted) {
    if (c == '\x7f') {
      out += "\\u007f";
    } else {
      out += c;
    }
  }
  return out;
}

std::string formatCodexDesktopProfile(std::string_view executable, std::string_view base, std::string_view model) {
  std::string text(kModelLine);
  text += codexTOMLString(model);
  text += kBeforeBase;
  text += codexTOMLString(std::string(base) + std::string(kApiPath));
  text += kBeforeCommand;
  text += codexTOMLString(executable);
  text += kEnding;
  return text;
}

bool managedCodexDesktopProfile(std::string_view content) {
  if (!content.starts_with(kModelLine)) return false;
  std::string_view rest = content.substr(kModelLine.size());

  const std::size_t baseAt = rest.find(kBeforeBase);
  if (baseAt == std::string_view::npos) return false;
  const std::string_view modelPart = rest.substr(0, baseAt);
  rest.remove_prefix(baseAt + kBeforeBase.size());

  const std::size_t commandAt = rest.find(kBeforeCommand);
  if (commandAt == std::string_view::npos) return false;
  const std::string_view basePart = rest.substr(0, commandAt);
  rest.remove_prefix(commandAt + kBeforeCommand.size());

  if (!rest.ends_with(kEnding)) return false;
  const std::string_view executablePart = rest.substr(0, rest.size() - kEnding.size());

  const std::optional<std::string> model = decodeString(modelPart);
  const std::optional<std::string> base = decodeString(basePart);
  const std::optional<std::string> executable = decodeString(executablePart);
  if (!model || !base || !executable) return false;
  if (!base->ends_with(kApiPath)) return false;
  const std::string_view origin = std::string_view(*base).substr(0, base->size() - kApiPath.size());
  if (!isBaseCandidate(origin)) return false;
  if (executable->empty() || executable->front() != '/') return false;
  if (trimSpace(*model).empty()) return false;
  return formatCodexDesktopProfile(*executable, origin, *model) == content;
}

Result<std::optional<FileInfo>> statCodexDesktopProfile(const std::string& path) {
  Result<FileInfo> info = lstatPath(path);
  if (!info) {
    if (info.error().is(errNotExist)) return std::optional<FileInfo>();
    return info.error();
  }
  if (!info->isRegular) return Error("конфигурация Codex Desktop должна быть обычным файлом");
  return std::optional<FileInfo>(*info);
}

Status writeCodexDesktopProfile(const std::string& path, std::string_view executable, std::string_view base,
                                std::string_view model, const CodexProfileWriteHooks& hooks) {
  Result<std::optional<FileInfo>> seen = statCodexDesktopProfile(path);
  if (!seen) return seen.error();

  std::string previous;
  if (seen->has_value()) {
    if ((*seen)->size > kSizeLimit) return {};
    Result<std::string> content = readFilePrefix(path, kSizeLimit + 1);
    if (!content) return content.error();
    if (!managedCodexDesktopProfile(*content)) return {};
    previous = std::move(*content);
  }

  if (!validExecutablePath(executable)) return Error(std::string(kBadExecutablePath));
  if (!isBaseCandidate(base)) return Error("неверный адрес API Velnor");
  if (trimSpace(model).empty() || !validUtf8(model)) {
    return Error("выберите модель Codex в настройках Velnor");
  }

  const std::string text = formatCodexDesktopProfile(executable, base, model);
  if (seen->has_value() && text == previous) return {};

  const std::string dir = dirName(path);
  if (Status s = makeDirs(dir, 0700); !s) return s;
  Result<NewFile> temporary = NewFile::create(dir, {.prefix = ".velnor-codex-"});
  if (!temporary) return temporary.error();
  // The content reaches the disk before a name is given to it.
  if (Status s = temporary->writeWhole(text, /*flush=*/true); !s) return s;
  if (Status s = temporary->close(); !s) return s;

  if (hooks.beforePublish) hooks.beforePublish();

  if (seen->has_value()) {
    Result<std::optional<FileInfo>> now = statCodexDesktopProfile(path);
    if (!now) return now.error();
    if (!now->has_value() || !sameFile(**seen, **now)) return {};  // changed meanwhile: theirs stays
    return replaceUnchanged(*temporary, path, **seen, previous);
  }

  Result<bool> linked = publishFileIfAbsent(temporary->name(), path);
  if (!linked) return linked.error();
  if (*linked) return {};
  Result<std::optional<FileInfo>> now = statCodexDesktopProfile(path);
  if (!now) return now.error();
  if (now->has_value()) return {};  // a file appeared meanwhile: it stays
  return systemError("link", temporary->name() + " " + path, EEXIST);
}

std::vector<std::string> codexDesktopEnvironment(const DesktopProfileDir& profile) {
  return {"CODEX_HOME=" + profile.codexDesktopHome(), "CODEX_ELECTRON_USER_DATA_PATH=" + profile.codexDesktopAppData()};
}

}  // namespace velnor
