#pragma once
// Whether a desktop application may be running on a profile directory. Chromium
// applications hold a symbolic link `SingletonLock` in their user-data directory
// whose target is "<host name>-<process id>"; these tests read it. They answer
// "running" whenever they cannot prove the opposite, so that callers keep away
// from a profile's live files when in doubt. None of them writes anything. On
// Windows (profile_running_windows.cpp), where Chromium keeps the file
// `lockfile` open, shared with no one, instead: running unless that file is
// missing or can be opened.

#include <sys/types.h>

#include <string>

namespace velnor {

// Whether a process with this id exists: a signal-0 probe that delivers nothing.
// A process that belongs to another user (the probe is refused with "operation not
// permitted") counts as alive. An id of zero or below names no single process and
// gives false.
bool processAlive(pid_t pid);

// Whether an application may be using the Chromium user-data directory
// `userDataDir`: false only when its `SingletonLock` link is missing (or not a
// link), or names this machine and a process that no longer exists.
bool chromiumProfileRunning(const std::string& userDataDir);

}  // namespace velnor
