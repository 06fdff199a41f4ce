#pragma once
// How a child's end reads, the same on every system (child_process.cpp): used
// by the twins of child_process.h alone.

#include <string>

#include "base/error.h"

namespace velnor {

// "exit status N" for a child that ended with the non-zero status `code`.
Error exitStatusError(unsigned long code);

// "signal: NAME" for a child that `signal` ended, carrying that signal's
// identity, which signalThatEndedChild finds again through any wrapping.
Error endedBySignalError(int signal);

}  // namespace velnor
