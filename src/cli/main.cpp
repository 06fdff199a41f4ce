// velnor: connects AI coding tools to the Velnor service.
#include "cli/commands.h"
#include "cli/must.h"
#include "process/program_arguments.h"

int main(int argc, char** argv) {
  velnor::must(velnor::runCommand(velnor::programArguments(argc, argv)));
  return 0;
}
