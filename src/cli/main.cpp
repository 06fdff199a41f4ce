// velnor: connects AI coding tools to the Velnor service.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/must.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  velnor::must(velnor::runCommand(words));
  return 0;
}
