#include "cli/must.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/writer.h"

namespace velnor {

void must(const Status& status) {
  if (status.ok()) return;
  std::string line = "Velnor: " + status.error().text() + "\n";
  std::fflush(stdout);
  // Straight to the descriptor: a console on Windows gets the text as
  // characters. Nothing is left to flush; _Exit then ends the process without
  // running static destructors, which have nothing left to do.
  (void)DescriptorWriter(kStandardError).write(line);
  std::_Exit(1);
}

}  // namespace velnor
