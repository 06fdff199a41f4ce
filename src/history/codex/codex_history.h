#pragma once
// The Codex half of the desktop history import: threads of the official Codex
// home copied into the isolated Codex home of Codex Desktop.

#include <chrono>
#include <cstddef>
#include <string>

#include "history/codex/codex_rollout_copier.h"
#include "history/history_deadline.h"
#include "history/history_report.h"

namespace velnor {

// When a batch of threads is committed: after `threads` threads, once `time`
// has passed since it began, when the deadline passes, and at the end. A
// thread counts as imported only when its batch has committed; a process that
// stops loses at most the batch it was filling, which the next import redoes.
//
// Each commit writes every page its batch changed, and threads spread over
// many pages (their ids are random), so small batches write the same pages
// again and again: on 20,000 threads a batch per thread took about twice as
// long as batches of 32, which took longer than batches of 2,048; larger
// batches gained nothing measurable. The time bound keeps what a stopped
// process loses to about a second of work on a slow machine.
//
// `copyAhead` is how many threads the rollout copies may run ahead of the rows
// on `copyWorkers` threads of their own (codex_rollout_copier.h); with either
// 0 they are copied on the importing thread, each right before its thread's rows.
struct CodexBatchBounds {
  int threads = 2048;
  std::chrono::milliseconds time{1000};
  std::size_t copyAhead = kCodexRolloutsAhead;
  std::size_t copyWorkers = kCodexRolloutWorkers;
};

// Copies the threads of `officialHome` that `isolatedHome` does not hold yet,
// newest first, in batches, until the deadline passes. `importedIds` is the
// profile's memory of the threads it has imported (ImportedHistoryIds): a
// remembered thread is not imported again, even when the user deleted it.
// Thread names: each batch's threads get their official name lines right
// after the batch commits, and every import first names the threads present
// that the isolated index does not name, whichever import brought them.
HistoryOutcome importCodexHistory(const std::string& officialHome, const std::string& isolatedHome,
                                  const std::string& importedIds, HistoryDeadline deadline,
                                  const CodexBatchBounds& bounds = {});

}  // namespace velnor
