// Windows: the few signals of the C runtime; Ctrl+C and Ctrl+Break are the
// console's, and end a console program with STATUS_CONTROL_C_EXIT.
#include <csignal>
#include <string_view>

#include "process/signal_name.h"

namespace velnor {

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "interrupt";
    case SIGBREAK:
      return "break";
    case SIGILL:
      return "illegal instruction";
    case SIGFPE:
      return "floating point exception";
    case SIGSEGV:
      return "segmentation fault";
    case SIGTERM:
      return "terminated";
    case SIGABRT:
      return "aborted";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace velnor
