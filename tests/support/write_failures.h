#pragma once
// Fails each file-system write step of an operation in turn (base/file_faults.h)
// and hands what every failure left behind to a check. Works for any operation
// that writes files: a connection save or removal, the Continue profile, the
// launcher's settings, the desktop profiles, the history import.
//
//   support::failEachWriteStep(
//       [&] { /* lay out the files as they were */ },
//       [&] { return saveConnection(...); },
//       [&](const Status& result, const support::FailedStep& failed) {
//         support::expectOneLineError(result);
//         EXPECT_EQ(support::temporaryFiles(home.path()), std::vector<std::string>{});
//       });

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_faults.h"

namespace velnor::support {

struct FailedStep {
  int index = 0;  // 0 for the operation's first write step
  FileStep step = FileStep::Write;
  std::string path;
};

// For n = 0, 1, 2, ...: `prepare` lays out the files, then `operation` runs with
// its n-th write step failing with EIO, and `check` gets its result (an error,
// unless the operation ignores that step's failure) and the step that failed.
// Ends with the first run that takes no failed step, whose result must be a
// success. Returns the number of write steps of that whole run.
int failEachWriteStep(const std::function<void()>& prepare, const std::function<Status()>& operation,
                      const std::function<void(const Status& result, const FailedStep& failed)>& check);

// "mkdir", "create", "write", "fsync", "close", "rename", "exchange", "link", "remove", "commit".
std::string stepName(FileStep step);

// Every file or directory under `root` whose name begins with ".velnor-" (a
// temporary file of a write), as paths relative to `root`.
std::vector<std::string> temporaryFiles(const std::string& root);

// Expects `result` to be an error whose text is one non-empty line.
void expectOneLineError(const Status& result);

}  // namespace velnor::support
