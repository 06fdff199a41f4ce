#pragma once

#include <string>
#include <string_view>

namespace velnor {

// A Codex thread id in lower case: the key under which rollout files and
// thread-name lines are matched to a thread, whatever case each spells it in.
inline std::string codexThreadKey(std::string_view id) {
  std::string key(id);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace velnor
