#pragma once

#include <string>
#include <string_view>

#include "base/ascii.h"

namespace velnor {

// A Codex thread id in lower case: the key under which rollout files and
// thread-name lines are matched to a thread, whatever case each spells it in.
inline std::string codexThreadKey(std::string_view id) { return asciiLowered(id); }

}  // namespace velnor
