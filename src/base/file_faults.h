#pragma once
// Failures injected into the steps that change files, so that tests can fail
// each step of an operation in turn and look at what the failure leaves behind.
// The program itself never injects anything: the hook exists only in builds
// with tests (VELNOR_FAULT_INJECTION), and only tests arm it.

#include <functional>
#include <string>

namespace velnor {

enum class FileStep { MakeDirectory, Create, Write, Sync, Close, Rename, Exchange, Link, Remove };

#ifdef VELNOR_FAULT_INJECTION

// The errno with which `step` on `path` is to fail instead of running, or 0.
int injectedFailure(FileStep step, const std::string& path);

// Asks `decide` before every step from now on; an empty function disarms. For
// single-threaded tests.
void setFileFaultHook(std::function<int(FileStep step, const std::string& path)> decide);

#else

inline int injectedFailure(FileStep, const std::string&) { return 0; }

#endif

}  // namespace velnor
