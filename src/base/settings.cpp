/*
 * Hands out the values that build_settings.h fixes as macros, through functions, so that callers
 * need neither the macros nor that header. Nothing is computed or changed at run time.
 */
#include "base/settings.h"

#include "build_settings.h"

namespace velnor {

const std::array<std::string_view, 3>& baseCandidates() {
  // Static, because the function returns a reference to it that must outlive the call.
  static constexpr std::array<std::string_view, 3> candidates = {VELNOR_SETTING_CANDIDATE_1, VELNOR_SETTING_CANDIDATE_2,
                                                                 VELNOR_SETTING_CANDIDATE_3};
  return candidates;
}

std::string_view keyPrefix() { return VELNOR_SETTING_KEY_PREFIX; }
std::string_view caBundle() { return VELNOR_SETTING_CA_BUNDLE; }
std::string_view openCommand() { return VELNOR_SETTING_OPEN_COMMAND; }
bool desktopAppsAvailable() { return VELNOR_SETTING_DESKTOP_APPS; }
std::string_view systemName() { return VELNOR_SETTING_SYSTEM_NAME; }
std::string_view browserCommand() { return VELNOR_SETTING_BROWSER_COMMAND; }
std::string_view curlLibrary() { return VELNOR_SETTING_CURL_LIBRARY; }
std::string_view sqliteLibrary() { return VELNOR_SETTING_SQLITE_LIBRARY; }
std::string_view programVersion() { return VELNOR_SETTING_VERSION; }

}  // namespace velnor
