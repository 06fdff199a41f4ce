#pragma once
// The places inside the isolated profile directory of a desktop client,
// D = ~/.velnor/<client>/desktop. No other file joins these names to D.

#include <string>
#include <string_view>

namespace velnor {

// D/Claude-3p: Claude Desktop's user-data directory.
std::string claudeDesktopAppData(std::string_view desktopDir);
// D/code: Claude Desktop's CLAUDE_CONFIG_DIR.
std::string claudeDesktopCodeData(std::string_view desktopDir);
// D/codex-home: Codex Desktop's CODEX_HOME.
std::string codexDesktopHome(std::string_view desktopDir);
// D/app-data: Codex Desktop's user-data directory.
std::string codexDesktopAppData(std::string_view desktopDir);
// D/history-import.log: the outcome of the last history import.
std::string historyImportLog(std::string_view desktopDir);

}  // namespace velnor
