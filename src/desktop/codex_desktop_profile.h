#pragma once
// Codex Desktop's config.toml in the isolated Codex home: a fixed twelve-line text
// that selects the service as the model provider and makes Codex run this program
// for the key. The program recognises its own text exactly and rewrites only
// that; a file the user changed, replaced or enlarged is left alone. Creating and
// replacing never overwrite a concurrent change.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "store/state_dir.h"

namespace velnor {

// `text` as a TOML basic string, written as a JSON string is (with <, >, & and
// U+2028/U+2029 escaped) and every DEL character as \u007f; every escape is valid
// in both TOML and JSON.
std::string codexTOMLString(std::string_view text);

// The managed text for the executable path, the base address (without "/v1") and
// the model.
std::string formatCodexDesktopProfile(std::string_view executable, std::string_view base, std::string_view model);

// True only for a text that formatCodexDesktopProfile gives for some absolute
// executable path, some candidate base address and some non-blank model.
bool managedCodexDesktopProfile(std::string_view content);

// The status of the file at `path` (not following a link); nothing when there is
// none. Anything but a regular file is the error "конфигурация Codex Desktop
// должна быть обычным файлом".
Result<std::optional<FileInfo>> statCodexDesktopProfile(const std::string& path);

// Points at which a test may change the file system while a write is under way.
struct CodexProfileWriteHooks {
  // Called once the new text is in its temporary file, right before it is
  // published by rename or hard link.
  std::function<void()> beforePublish;
};

// Brings config.toml at `path` up to date. Leaves alone, without an error, a file
// larger than 65536 bytes, one that is not managed, and one that changed,
// disappeared or appeared while this ran, up to the moment it is replaced (the
// replacement swaps the names and puts a changed file back). Errors: the status
// error above; a read error; "неверный путь к Velnor Connect"; "неверный адрес
// API Velnor"; "выберите модель Codex в настройках Velnor"; a failure to make the
// directory, the temporary file, the swap, the rename or the link. No temporary
// file is left behind, except one case: when a file changed during the swap
// cannot be put back, it stays under its temporary name, which the error
// "конфигурация Codex Desktop изменилась во время записи, ваша версия сохранена
// в <name>: <cause>" gives.
Status writeCodexDesktopProfile(const std::string& path, std::string_view executable, std::string_view base,
                                std::string_view model, const CodexProfileWriteHooks& hooks = {});

// The environment Codex Desktop is opened with on `profile`: CODEX_HOME of its
// Codex home and CODEX_ELECTRON_USER_DATA_PATH of its user-data directory.
std::vector<std::string> codexDesktopEnvironment(const DesktopProfileDir& profile);

}  // namespace velnor
