#include "history/history_items.h"

#include <cstdint>

namespace velnor {

void importHistoryItems(HistoryItems& items, std::size_t count, const HistoryDeadline& deadline,
                        const HistoryBatchBounds& bounds, HistoryReport& report) {
  const auto n = static_cast<std::int64_t>(count);
  std::chrono::steady_clock::time_point batchStart;
  for (std::int64_t i = 0; i < n; ++i) {
    if (!deadline.check().ok()) {
      report.deferred += n - i;
      break;
    }
    const auto item = static_cast<std::size_t>(i);
    const bool fresh = items.batchItems() == 0;
    if (fresh) batchStart = std::chrono::steady_clock::now();
    Result<HistoryItemTaken> taken = items.take(item);
    if (!taken.ok()) {
      const bool deferred = taken.error().is(errHistoryDeadline);
      if (deferred) {
        report.deferred += n - i;
      } else {
        ++report.skipped;
        report.note("%s: %s: %v", items.kind(), items.name(item), taken.error());
      }
      items.afterFailure(taken.error());
      if (deferred) break;
      continue;
    }
    if (*taken == HistoryItemTaken::present) {
      ++report.existing;
      continue;
    }
    if (items.batchItems() >= bounds.items || std::chrono::steady_clock::now() - batchStart >= bounds.time) {
      items.endBatch();
    }
  }
  items.finish();
}

}  // namespace velnor
