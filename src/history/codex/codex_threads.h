#pragma once
// The official threads an import takes: those of the official state database
// that the isolated one does not hold yet.

#include <string>
#include <vector>

#include "base/error.h"
#include "history/codex/codex_database.h"

namespace velnor {

// A thread of the official state database to import.
struct CodexThread {
  std::string id;        // as stored
  std::string provider;  // "openai" or "velnor"
  std::string rollout;   // the stored path of its rollout transcript
};

// The official threads of provider "openai" or "velnor" that the isolated
// state database does not hold, newest update first.
Result<std::vector<CodexThread>> officialCodexThreads(CodexDatabase& state);

}  // namespace velnor
