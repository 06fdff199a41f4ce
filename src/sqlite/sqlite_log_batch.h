#pragma once
// A SQLite file layer that hands every call to the system's default one,
// except that the frames a transaction appends to its write-ahead log reach the
// file in one write per commit instead of two writes per page.
//
// SQLite writes each log frame as a 24-byte header and then the page. This
// layer keeps such header-and-page pairs while the log is appended to in
// sequence (each header starting where the previous write ended) and writes
// them out together:
//   - when the commit's last frame (the one whose header carries the database
//     size) has been handed over, before that write returns, so a commit that
//     cannot be written fails at its own commit, and the frames are in the file
//     before SQLite publishes them to readers;
//   - before any other call on the log (a read, a write elsewhere, a sync, the
//     size, a truncation, the close), so SQLite never sees a file that lacks
//     what it has written;
//   - when the kept bytes would pass kLogBatchBytes. The default layer takes at
//     most 131,071 bytes in one call (it keeps the low 17 bits of the length:
//     a page of at most 64 KiB and a header is all SQLite itself ever writes).
// The file receives the same bytes at the same offsets in the same order as
// without the layer; only their grouping into system calls changes. A write of
// the kept bytes that fails is the failure of the call that made it, and the
// kept bytes are dropped, as a failed write of SQLite's own would leave them.

#include <cstddef>

#include "base/error.h"

namespace velnor {

inline constexpr const char* kLogBatchVfs = "velnor-log-batch";
inline constexpr std::size_t kLogBatchBytes = (1 << 17) - 1;

// Loads SQLite and registers the layer under kLogBatchVfs, once per process
// (not as the default); open a database with that name to use it.
Status registerLogBatchVfs();

}  // namespace velnor
