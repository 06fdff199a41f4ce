// Placeholder until the launcher lands.
#include "launcher/launch.h"

namespace velnor {
Status launch(std::string_view, const std::vector<std::string>&) { return Error("запуск клиентов ещё не реализован"); }
}  // namespace velnor
