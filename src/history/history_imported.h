#pragma once
// The ids of the items (Claude sessions, Codex threads) that an isolated
// profile has imported, kept in a file of the profile directory, so that an
// item the user deleted in the isolated profile is not brought back by the
// next import. The memory describes one store of the profile (Claude's
// session folder, Codex's state database): when that store is made anew, the
// importer forgets them all (forgetAll), and so does deleting the profile
// directory.
//
// The file holds one id per line, each line ended by a line feed. It only
// grows: ids are appended, each in one write through a descriptor opened
// without following a link, created owner-only (0600). A line that a crash cut
// short has no line feed; it is not read as an id, and the next append starts
// on a fresh line.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/regular_file.h"

namespace velnor {

class ImportedHistoryIds {
 public:
  // The largest file that is read; a profile would need millions of imports
  // to reach it.
  static constexpr std::int64_t kFileLimit = std::int64_t{64} * 1024 * 1024;

  // Reads the file at `path`; a missing file remembers nothing. Fails when it
  // cannot be read, is not a regular file (a symbolic link included) or is
  // larger than kFileLimit: the import must not run without its memory.
  static Result<ImportedHistoryIds> open(std::string path);

  bool contains(std::string_view id) const { return ids_.find(id) != ids_.end(); }

  // Appends `id` unless it is remembered already. Call it only once the item
  // is complete in the isolated profile: an id recorded too early would keep
  // a half-imported item out for good. An id that is empty or holds a line
  // feed or carriage return cannot be kept and is refused.
  Status remember(std::string_view id);

  // Forgets every id: the file is removed, and its removal put on stable
  // storage, so that a store made anew after this call is never paired with
  // the old memory, not even after a power cut. Call it before the store is
  // made. A missing file is no error.
  Status forgetAll();

 private:
  explicit ImportedHistoryIds(std::string path) : path_(std::move(path)) {}

  std::string path_;
  std::set<std::string, std::less<>> ids_;
  std::optional<RegularFile> out_;             // opened on the first append
  std::optional<bool> needsLineFeed_ = false;  // the file ends inside a line; none: not known
};

}  // namespace velnor
