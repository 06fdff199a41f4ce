// The main of every GoogleTest program of the tests: the process enters a
// private network of its own before any thread starts, so that the service
// stand-in on the test build's fixed candidate ports meets no other program,
// and test programs run side by side. Where none can be made, the tests that
// need one skip and say why (support::noPrivateNetwork).
#include <gtest/gtest.h>

#include "support/private_network.h"

int main(int argc, char** argv) {
  (void)velnor::support::enterPrivateNetworkOnce();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
