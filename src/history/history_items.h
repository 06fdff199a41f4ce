#pragma once
// The loop every importer runs over its items (Claude session records, Codex
// threads), newest first: the deadline checked before each item, the item
// taken into a batch or skipped with a note, the batch ended (committed or
// published) once it is full or old enough, and at the end whatever is open.
// An importer gives the loop its items through a HistoryItems of its own.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "history/history_deadline.h"
#include "history/history_report.h"

namespace velnor {

// What became of an item that was taken.
enum class HistoryItemTaken {
  added,    // into the open batch: counted when the batch ends
  present,  // already in the isolated profile: counted existing
};

// When a batch ends: once it holds `items` items, or `time` after its first
// item was added, whichever comes first.
struct HistoryBatchBounds {
  std::size_t items = 0;
  std::chrono::milliseconds time{0};
};

// An importer's items as the loop sees them. Every call comes from the loop's
// thread, in item order.
class HistoryItems {
 public:
  virtual ~HistoryItems() = default;

  // The importer's word at the start of its notes ("claude", "codex").
  virtual std::string_view kind() const = 0;
  // Item i as the notes name it.
  virtual std::string name(std::size_t i) const = 0;

  // Takes item i (made ahead of its turn or now) into the open batch, opening
  // one when none is open. An error when it cannot be imported: the deadline
  // error defers it with every later item, any other skips it with a note.
  virtual Result<HistoryItemTaken> take(std::size_t i) = 0;

  // Called after a take that failed with `error` has been counted: settles
  // what the failure did to the open batch (one that can no longer commit),
  // counting the batch's items itself.
  virtual void afterFailure(const Error& error) = 0;

  // The items the open batch holds; 0 when none is open.
  virtual std::size_t batchItems() const = 0;

  // Ends the open batch (commits or publishes it), counting each of its items
  // imported or skipped (with a note) and remembering the imported ones.
  virtual void endBatch() = 0;

  // Called once when the loop has ended, however: stops the work done ahead
  // and ends whatever batch is still open.
  virtual void finish() = 0;
};

// Runs the loop over items 0 to count - 1 of `items`, counting into `report`:
// before each item the deadline is checked; a passed deadline (there, or as
// the error of a take) adds the item and every later one to the deferred
// count and ends the loop; a take that fails otherwise is skipped with the
// note "<kind>: <name>: <error>"; an item found present counts as existing.
void importHistoryItems(HistoryItems& items, std::size_t count, const HistoryDeadline& deadline,
                        const HistoryBatchBounds& bounds, HistoryReport& report);

}  // namespace velnor
