/*
 * Builds paths below a desktop client's profile directory by appending one fixed name to the
 * directory passed in. DesktopProfileDir in store/state_dir.cpp joins the same names, so a rename
 * has to be made in both places.
 */
#include "store/desktop_profile_dir.h"

#include "base/path.h"

namespace velnor {

std::string claudeDesktopAppData(std::string_view desktopDir) { return joinPath({desktopDir, "Claude-3p"}); }

std::string claudeDesktopCodeData(std::string_view desktopDir) { return joinPath({desktopDir, "code"}); }

std::string codexDesktopHome(std::string_view desktopDir) { return joinPath({desktopDir, "codex-home"}); }

std::string codexDesktopAppData(std::string_view desktopDir) { return joinPath({desktopDir, "app-data"}); }

std::string historyImportLog(std::string_view desktopDir) {
  return joinPath({desktopDir, "history-import.log"});
}

}  // namespace velnor
