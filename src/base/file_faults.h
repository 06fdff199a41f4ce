#pragma once
// Failures injected into the steps that change files, so that tests can fail
// each step of an operation in turn and look at what the failure leaves behind,
// and a trace of those steps, so that tests can check their order. The program
// itself never injects or traces anything: the hooks exist only in builds with
// tests (VELNOR_FAULT_INJECTION), and only tests arm them.

#include <functional>
#include <string>

namespace velnor {

// Commit: a database transaction's commit, traced only (never failed here:
// SQLite reports its own failures), with the name of the database as path.
enum class FileStep { MakeDirectory, Create, Write, Sync, Close, Rename, Exchange, Link, Remove, Commit };

#ifdef VELNOR_FAULT_INJECTION

// The errno with which `step` on `path` is to fail instead of running, or 0.
int injectedFailure(FileStep step, const std::string& path);

// Asks `decide` before every step from now on; an empty function disarms. The
// hooks are asked one step at a time, also when steps run on two threads.
void setFileFaultHook(std::function<int(FileStep step, const std::string& path)> decide);

// Tells the trace hook that `step` on `path` is about to run. injectedFailure
// does so for every step it is asked about.
void traceFileStep(FileStep step, const std::string& path);

// Tells `watch` of every step from now on, before the fault hook decides; an
// empty function disarms.
void setFileTraceHook(std::function<void(FileStep step, const std::string& path)> watch);

#else

inline int injectedFailure(FileStep, const std::string&) { return 0; }
inline void traceFileStep(FileStep, const std::string&) {}

#endif

}  // namespace velnor
