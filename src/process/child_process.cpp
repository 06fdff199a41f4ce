// What starting a child and its end read like on every system; the twins
// (child_process_posix.cpp, child_process_windows.cpp) start and wait.
#include "process/child_process.h"

#include <csignal>

#include "process/child_end.h"
#include "process/signal_name.h"

namespace velnor {

namespace {

// One identity per signal number for "signal: NAME" ends, so that the number is
// found again by identity, through any wrapping, rather than from the name.
const Sentinel kEndedBySignal[NSIG] = {};

}  // namespace

Error exitStatusError(unsigned long code) { return Error("exit status " + std::to_string(code)); }

Error endedBySignalError(int signal) {
  std::string text = "signal: " + signalName(signal);
  if (signal > 0 && signal < NSIG) return Error(kEndedBySignal[signal], std::move(text));
  return Error(std::move(text));
}

Status runAndWait(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment, ChildStreams streams) {
  Result<ChildProcess> child = startProcess(path, args, environment, streams);
  if (!child) return child.error();
  return child->wait();
}

std::optional<int> signalThatEndedChild(const Error& error) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (error.is(kEndedBySignal[signal])) return signal;
  }
  return std::nullopt;
}

}  // namespace velnor
