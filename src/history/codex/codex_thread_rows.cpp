#include "history/codex/codex_thread_rows.h"

#include <vector>

#include "base/path.h"
#include "history/codex/codex_organisation.h"
#include "history/codex/codex_rows.h"

namespace velnor {

namespace {

constexpr const char* kThreadHistoryTables[] = {"thread_history_projection_state", "thread_turns", "thread_items",
                                                "thread_realtime_items"};

// A thread's rows in every database of its batch. Runs inside the savepoints
// that importCodexThread holds.
Status copyThreadRows(CodexBatch& batch, const std::string& isolatedHome, const std::string& relative,
                      const CodexThread& thread) {
  CodexDatabase& history = batch.history();
  CodexDatabase& state = batch.state();
  for (const char* table : kThreadHistoryTables) {
    // The thread history commits before the state: a state commit that
    // fails leaves the history rows of a thread that is not present, and so
    // is listed again. In a table without a key those rows would be copied a
    // second time, so they are taken out first.
    if (Status s = removeCodexLeftovers(history, table, thread.id); !s.ok()) return s;
    if (Status s = copyCodexRows(history.sqlite, history.columns, table, "thread_id", thread.id, {}); !s.ok()) {
      return s;
    }
  }
  CodexOverrides threadOverrides = {
      {"project_id", std::nullopt},
      {"thread_section_id", std::nullopt},
      {"section_position", std::nullopt},
      {"section_entered_at_ms", std::nullopt},
      {"rollout_path", joinPath({isolatedHome, relative})},
      {"model_provider", std::string("velnor")},
  };
  if (Status s = copyCodexThreadOrganisation(state.sqlite, state.columns, thread.id, threadOverrides); !s.ok()) {
    return s;
  }
  if (Status s = copyCodexRows(state.sqlite, state.columns, "threads", "id", thread.id, threadOverrides); !s.ok()) {
    return s;
  }
  if (Status s = copyCodexRows(state.sqlite, state.columns, "thread_dynamic_tools", "thread_id", thread.id, {});
      !s.ok()) {
    return s;
  }
  if (Status s = copyCodexRows(state.sqlite, state.columns, "session_model_ids", "session_id", thread.id, {});
      !s.ok()) {
    return s;
  }
  return batch.threadDatabases().copyThread(thread.id);
}

}  // namespace

Status importCodexThread(CodexBatch& batch, const std::string& isolatedHome, const std::string& relative,
                         const CodexThread& thread) {
  // A thread whose rows cannot all be taken back would commit part of them
  // with the others: the whole batch is given up instead.
  std::vector<SqliteSavepoint> marks;
  auto undo = [&] {
    for (std::size_t i = marks.size(); i-- > 0;) {
      if (!marks[i].rollback().ok()) batch.markBroken();
    }
  };
  for (CodexDatabase* db : batch.databases()) {
    Result<SqliteSavepoint> mark = SqliteSavepoint::begin(db->sqlite);
    if (!mark.ok()) {
      if (marks.empty()) batch.markBroken();
      undo();
      return mark.error();
    }
    marks.push_back(std::move(*mark));
  }
  if (Status copied = copyThreadRows(batch, isolatedHome, relative, thread); !copied.ok()) {
    undo();
    return copied;
  }
  for (SqliteSavepoint& mark : marks) {
    if (Status s = mark.release(); !s.ok()) {
      batch.markBroken();
      return s;
    }
  }
  return {};
}

}  // namespace velnor
