#include "cli/must.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velnor {

void must(const Status& status) {
  if (status.ok()) return;
  std::string line = "Velnor: " + status.error().text() + "\n";
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // _Exit, not exit: `must` may run on a wizard thread while another thread still
  // serves, and static destructors must not run underneath it.
  std::_Exit(1);
}

}  // namespace velnor
