#include "base/file_faults.h"

#ifdef VELNOR_FAULT_INJECTION

namespace velnor {

namespace {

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
  traceFileStep(step, path);
  return hook() ? hook()(step, path) : 0;
}

void setFileFaultHook(std::function<int(FileStep, const std::string&)> decide) { hook() = std::move(decide); }

void traceFileStep(FileStep step, const std::string& path) {
  if (traceHook()) traceHook()(step, path);
}

void setFileTraceHook(std::function<void(FileStep, const std::string&)> watch) { traceHook() = std::move(watch); }

}  // namespace velnor

#endif
