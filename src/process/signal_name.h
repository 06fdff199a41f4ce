#pragma once
// The short English names by which users know the signals that end a program.

#include <string>

namespace velnor {

// "interrupt", "killed", "terminated", "segmentation fault", ... for the common
// signals; "signal N" for any other number.
std::string signalName(int signal);

}  // namespace velnor
