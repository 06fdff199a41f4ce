// Placeholder until the Continue profile lands.
#include "service/continue_profile.h"

namespace velnor {
std::string continueProfile(std::string_view, std::string_view, std::string_view) { return {}; }
Status configureContinue(std::string_view, std::string_view, std::string_view) { return Error("профиль Continue ещё не реализован"); }
Status restoreContinue() { return Error("профиль Continue ещё не реализован"); }
}  // namespace velnor
