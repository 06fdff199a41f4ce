#pragma once
// The words the program was started with.

#include <string>
#include <vector>

namespace velnor {

// The words after the program's name, in UTF-8: `argv` itself on POSIX; on
// Windows the command line as the system holds it, in UTF-16, split as the C
// runtime splits it (`argv` there is in the local code page, which cannot
// hold every character a user types).
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace velnor
