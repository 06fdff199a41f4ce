#include "base/file_faults.h"

#ifdef VELNOR_FAULT_INJECTION

#include <mutex>

namespace velnor {

namespace {

// The import copies files on a second thread: the hooks are asked one step at
// a time, so that a test's hook needs no lock of its own.
std::recursive_mutex& hookMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::function<int(FileStep, const std::string&)>& hook() {
  static std::function<int(FileStep, const std::string&)> decide;
  return decide;
}

std::function<void(FileStep, const std::string&)>& traceHook() {
  static std::function<void(FileStep, const std::string&)> watch;
  return watch;
}

}  // namespace

int injectedFailure(FileStep step, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(hookMutex());
  traceFileStep(step, path);
  return hook() ? hook()(step, path) : 0;
}

void setFileFaultHook(std::function<int(FileStep, const std::string&)> decide) {
  std::lock_guard<std::recursive_mutex> lock(hookMutex());
  hook() = std::move(decide);
}

void traceFileStep(FileStep step, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(hookMutex());
  if (traceHook()) traceHook()(step, path);
}

void setFileTraceHook(std::function<void(FileStep, const std::string&)> watch) {
  std::lock_guard<std::recursive_mutex> lock(hookMutex());
  traceHook() = std::move(watch);
}

}  // namespace velnor

#endif
