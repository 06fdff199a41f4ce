// Placeholder until the setup wizard lands.
#include "wizard/wizard.h"

namespace velnor {
Status wizard(std::string_view) { return Error("мастер настройки ещё не реализован"); }
}  // namespace velnor
