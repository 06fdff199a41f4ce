#pragma once
// The file-system calls the program makes, with system errors turned into error
// values in this one place. An error for a missing file is(errNotExist).

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/system_error.h"

namespace velnor {

// The most of one file the program reads: far above any record, settings file
// or profile, and low enough that a runaway file cannot exhaust memory.
inline constexpr std::size_t kReadLimit = std::size_t{64} * 1024 * 1024;

// Reads the whole file. Only a regular file (or a link to one) is read: a FIFO,
// a device or a directory is refused without blocking, and so is a file larger
// than kReadLimit, since the files read are ones other programs may touch.
Result<std::string> readFile(const std::string& path);

// Reads at most `limit` bytes from the start of a regular file (or a link to one).
Result<std::string> readFilePrefix(const std::string& path, std::size_t limit);

// Reads from the open file `fd` until its end or `limit` bytes, whichever comes
// first, retrying reads a signal interrupts; `name` names the file in errors.
// `expectedSize` (the size the file was seen with) sizes the first buffer.
Result<std::string> readAll(int fd, std::size_t limit, std::string_view name, std::size_t expectedSize = 0);

// Reads the next bytes of the open file `fd`, at most `size` of them, into
// `buffer`: how many, 0 at the end of the file. One read, retried while a
// signal interrupts it; `name` names the file in errors ("read NAME: reason").
// Every read of the program goes through it.
Result<std::size_t> readChunk(int fd, char* buffer, std::size_t size, std::string_view name);

// Writes all of `bytes` to the open file `fd`, retrying short writes and writes
// a signal interrupts; `name` names the file in errors.
Status writeAll(int fd, std::string_view bytes, std::string_view name);

// Creates `dir` and every missing parent with `mode`; existing ones keep theirs.
Status makeDirs(const std::string& dir, mode_t mode);

// Sets the permission bits of `path`, following symbolic links. On Windows a
// mode without group or other bits gives the private access list (the user
// alone, nothing inherited); any other mode is refused there.
Status changeMode(const std::string& path, mode_t mode);

// Renames `from` to `to`, replacing a file there in one step (on Windows
// written through to the disk before it returns).
Status renamePath(const std::string& from, const std::string& to);

// Removes a file (not a directory). A missing file gives an errNotExist error.
Status removeFile(const std::string& path);

// Removes the file name `path` if it can, failures ignored: for a name the
// program no longer needs (a stray copy, a leftover of a stopped run), whose
// removal is no step that the tests fail on purpose.
void discardFile(const std::string& path);

// Makes the directory `dir`, which must not exist yet, with the permission
// bits `mode`; its parent must exist. An error naming "mkdir" otherwise.
Status makeNewDirectory(const std::string& dir, unsigned mode);

// Removes the directory `dir`, which must be empty.
Status removeDirectory(const std::string& dir);

struct FileInfo {
  // On Windows a reparse point that names another file or folder (a symbolic
  // link, a junction) is a link.
  bool isLink = false;
  bool isDir = false;
  bool isRegular = false;
  // Permission bits. On Windows 0600 (a folder 0700) when the access list lets
  // the user alone in and inherits nothing (what changeMode and the private
  // files make), otherwise 0666 (0777).
  mode_t mode = 0;
  // Which file this is (on Windows the volume's serial number and the file's
  // index), and what it last looked like.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
};

// Status of `path` without following a final symbolic link.
Result<FileInfo> lstatPath(const std::string& path);
// The same, with none when nothing is there: for a path that is most often
// missing, no error is made for it.
Result<std::optional<FileInfo>> lstatIfPresent(const std::string& path);
// Status of `path`, following symbolic links.
Result<FileInfo> statPath(const std::string& path);

// True when the open descriptor `fd` is a pipe (a FIFO) or a socket.
bool isPipeOrSocket(int fd);

// True when anything (following links) exists at path.
bool pathExists(const std::string& path);

// Swaps what the two names name, in one step: afterwards `a` names the file
// that `b` named, and `b` the one that `a` named. Both must exist (else an
// errNotExist error). False, with nothing changed, where the system or the
// file system cannot swap names, so that the caller can do without.
Result<bool> exchangePaths(const std::string& a, const std::string& b);

// Flushes the open file `fd` (named `path` in errors) to stable storage, so that
// it survives a power cut, not only a crash of the program.
Status syncFile(int fd, std::string_view path);

// Whether the system flushes a whole file system in one call (Linux's syncfs).
// Where it cannot, a new file that something durable is going to name must be
// flushed by itself (syncFile) before it is named.
bool canSyncFileSystem();

// Flushes every file and every change of a directory made so far on the file
// system that holds the open file or directory `fd` (named `path` in errors) to
// stable storage, in one call where canSyncFileSystem(); elsewhere only `fd`.
Status syncFileSystem(int fd, std::string_view path);

// Flushes the directory `dir` itself to stable storage, so that a rename or a
// new name in it survives a power cut. (Windows writes a rename through by
// itself: there this does nothing.)
Status syncDirectory(const std::string& dir);

// The reading half of readFile and readFilePrefix: at most `limit` bytes of a
// regular file (or a link to one), refusing anything else without blocking on
// it (fs_posix.cpp, fs_windows.cpp).
Result<std::string> readFileUpTo(const std::string& path, std::size_t limit);

// syncFileSystem of the file system that holds the directory `dir`: every
// file and name written there so far reaches stable storage in one call
// where canSyncFileSystem(); elsewhere only `dir` itself. A flush step that
// tests may fail.
Status syncFileSystemAt(const std::string& dir);

}  // namespace velnor
