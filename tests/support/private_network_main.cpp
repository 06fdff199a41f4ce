// velnor-private-network: runs a command inside a private network of its own
// (support::enterPrivateNetwork), for the tests that are not GoogleTest
// programs and start the service stand-in, such as the browser test.
//
//   velnor-private-network COMMAND [ARGUMENT...]
//
// Exits 77, which ctest takes as a skip, when no private network can be made
// here, saying why; 127 when COMMAND cannot be run.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/private_network.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velnor-private-network COMMAND [ARGUMENT...]\n");
    return 2;
  }
  if (velnor::Status entered = velnor::support::enterPrivateNetwork(); !entered) {
    std::fprintf(stderr, "velnor-private-network: skipped, no private network namespace can be made here: %s\n",
                 entered.error().text().c_str());
    return 77;
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "velnor-private-network: %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
