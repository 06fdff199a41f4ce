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
  // Output is flushed above; _Exit then ends the process without running static
  // destructors, which have nothing left to do.
  std::_Exit(1);
}

}  // namespace velnor
