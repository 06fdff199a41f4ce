#include "base/file_faults.h"

#ifdef VELNOR_FAULT_INJECTION

namespace velnor {

namespace {

std::function<int(FileStep, const std::string&)>& hook() {
  static std::function<int(FileStep, const std::string&)> decide;
  return decide;
}

}  // namespace

int injectedFailure(FileStep step, const std::string& path) { return hook() ? hook()(step, path) : 0; }

void setFileFaultHook(std::function<int(FileStep, const std::string&)> decide) { hook() = std::move(decide); }

}  // namespace velnor

#endif
