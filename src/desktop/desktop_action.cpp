// The desktop integration is not built yet: its entry points say so, so that the
// command line and the wizard can already dispatch to them.
#include "desktop/desktop_action.h"

namespace velnor {

namespace {
Error notBuilt() { return Error("интеграция с настольными приложениями ещё не реализована"); }
}  // namespace

Status StreamWriter::write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
    return Error("не удалось записать вывод");
  }
  return {};
}

Status runDesktopAction(const std::vector<std::string>&, const std::vector<model>&, Writer&) {
  return notBuilt();
}

Status runDesktopBridge(std::FILE*, Writer&) { return notBuilt(); }

}  // namespace velnor
