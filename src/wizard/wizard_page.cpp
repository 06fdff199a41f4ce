#include "wizard/wizard_page.h"

namespace velnor {

std::string fillTemplate(std::string_view text,
                         const std::vector<std::pair<std::string_view, std::string_view>>& markers) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The nearest marker from here; the replacement goes to `out` and scanning
    // resumes after the marker in `text`, so replacement text is never rescanned.
    std::size_t best = std::string_view::npos;
    const std::pair<std::string_view, std::string_view>* chosen = nullptr;
    for (const auto& marker : markers) {
      if (marker.first.empty()) continue;
      std::size_t at = text.find(marker.first, pos);
      if (at < best) {
        best = at;
        chosen = &marker;
      }
    }
    if (chosen == nullptr) break;
    out.append(text.substr(pos, best - pos));
    out.append(chosen->second);
    pos = best + chosen->first.size();
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

std::string_view pagePlatform(bool desktopApps, std::string_view system) {
  if (desktopApps) return "darwin";
  // "windows" is a word the page shows its desktop section for; Node's name for
  // the system is not.
  if (system == "windows") return "win32";
  return system;
}

std::string wizardPage(std::string_view client, std::string_view platform) {
  return fillTemplate(wizardPageTemplate, {{"INITIAL_CLIENT", client}, {"DESKTOP_PLATFORM", platform}});
}

}  // namespace velnor
