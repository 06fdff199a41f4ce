#include "history/codex/codex_batch.h"

#include "base/file_faults.h"

namespace velnor {

std::vector<CodexDatabase*> CodexBatch::databases() {
  std::vector<CodexDatabase*> databases{history_};
  for (CodexThreadDatabases::Opened& opened : threadDatabases_->opened()) databases.push_back(&opened.db);
  databases.push_back(state_);
  return databases;
}

Result<CodexBatch> CodexBatch::begin(CodexDatabase& history, CodexThreadDatabases& threadDatabases,
                                     CodexDatabase& state) {
  CodexBatch batch(history, threadDatabases, state);
  for (CodexDatabase* db : batch.databases()) {
    Result<SqliteTransaction> tx = SqliteTransaction::begin(db->sqlite);
    if (!tx.ok()) return tx.error();
    batch.transactions_.push_back(std::move(*tx));
  }
  return batch;
}

bool CodexBatch::intact() const {
  if (broken_) return false;
  for (const SqliteTransaction& tx : transactions_) {
    if (!tx.active()) return false;
  }
  return true;
}

Status CodexBatch::commit() {
  if (!intact()) return Error("codex: batch rolled back");
  std::vector<std::string> names{"thread history"};
  for (const CodexThreadDatabases::Opened& opened : threadDatabases_->opened()) names.push_back(opened.name);
  names.emplace_back("state");
  for (std::size_t i = 0; i < transactions_.size(); ++i) {
    traceFileStep(FileStep::Commit, names[i]);
    if (Status s = transactions_[i].commit(); !s.ok()) return s;
  }
  return {};
}

}  // namespace velnor
