#pragma once
// The system calls behind the owning descriptor, the read and write loops and
// the new-file mechanism (file_calls_posix.cpp, file_calls_windows.cpp). Each
// answers 0 or the errno value of its failure (Windows errors mapped to the
// nearest errno), retrying a call a signal interrupts. Used by base alone.

#include <cstddef>
#include <string>

#include "base/file_descriptor.h"

namespace velnor {

// Closes `fd`; the descriptor is gone whatever the answer.
int closeDescriptor(int fd);

// Reads at most `size` bytes into `buffer`; `got` is 0 at the end of the file.
int readDescriptor(int fd, char* buffer, std::size_t size, std::size_t& got);

// Writes at most `size` bytes; `put` says how many were taken.
int writeDescriptor(int fd, const char* data, std::size_t size, std::size_t& put);

// Creates `path`, which must not exist, write-only and private to the user
// (mode 0600; on Windows an access list for the user alone), never through a
// link; EEXIST when the name is taken.
int createPrivateFile(const std::string& path, FileDescriptor& file);

// Gives the file `from` the further name `to` (a hard link; through a final
// symbolic link of `from` when `followLinks`); EEXIST when `to` is taken.
int linkFile(const std::string& from, const std::string& to, bool followLinks);

// Renames `from` to `to`, replacing a file there in one step; on Windows the
// rename is written through to the disk before it returns.
int renameReplacing(const std::string& from, const std::string& to);

// Removes the file name `path` (never a folder).
int removeName(const std::string& path);

// Removes the empty folder `path`.
int removeEmptyDirectory(const std::string& path);

// Makes the folder `path` (its parent must exist) with `mode`, on Windows
// private to the user; EEXIST when something is there.
int makeDirectory(const std::string& path, unsigned mode);

}  // namespace velnor
