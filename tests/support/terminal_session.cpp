/*
 * Runs a program on a pseudo-terminal and turns its output into text that a test can search.
 * start() forks the program with the terminal's slave side as its streams and keeps the master
 * side. All output passes through readAvailable(), which appends it to raw_, takes out the escape
 * sequences and fills text_ and compact_; waitFor() then searches compact_ from where the last
 * match ended. Output is read only inside waitFor(), readFor() and end(), so a test has to keep
 * calling one of them while the program writes.
 */
#include "support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <chrono>

namespace velnor::support {

namespace {

using Clock = std::chrono::steady_clock;

// The questions full-screen clients ask the terminal before they draw, and the
// answers of a plain xterm: the cursor at the top left, a VT220.
const std::pair<std::string_view, std::string_view> kTerminalAnswers[] = {
    {"\x1b[6n", "\x1b[1;1R"},
    {"\x1b[c", "\x1b[?62;22c"},
    {"\x1b[0c", "\x1b[?62;22c"},
};

// The length of the escape sequence at the start of `s` (CSI, OSC, DCS or a
// two-byte one), or 0 when it is not complete yet.
std::size_t escapeLength(std::string_view s) {
  // A lone escape character may be the start of any kind of sequence, so it counts as incomplete.
  if (s.size() < 2) return 0;
  const char kind = s[1];
  if (kind == '[') {
    // A CSI sequence ends at its first byte from 0x40 to 0x7e: in "\x1b[6n" the 6 is a parameter
    // and the n ends it, so the length is 4.
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (s[i] >= 0x40 && s[i] <= 0x7e) return i + 1;
    }
    return 0;
  }
  if (kind == ']' || kind == 'P' || kind == '_') {
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (s[i] == '\a') return i + 1;
      // The two-byte terminator may be cut between two reads; an escape at the very end then leads
      // to 0, and the sequence is tried again with more data.
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
    }
    return 0;
  }
  return 2;
}

// `s` without white space: a full-screen client spaces and breaks its text with
// cursor movements as often as with spaces and line feeds.
std::string compact(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
  }
  return out;
}

}  // namespace

Result<std::unique_ptr<TerminalSession>> TerminalSession::start(const std::string& path,
                                                                const std::vector<std::string>& args,
                                                                const std::vector<std::string>& env,
                                                                const std::string& cwd) {
  std::unique_ptr<TerminalSession> session(new TerminalSession());
  session->master_ = FileDescriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  const int master = session->master_.get();
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    return Error(std::string("pseudo-terminal: ") + std::strerror(errno));
  }
  const char* slaveName = ::ptsname(master);
  if (slaveName == nullptr) return Error(std::string("pseudo-terminal: ") + std::strerror(errno));
  // ptsname returns a buffer that a later call may overwrite, so the name is copied.
  const std::string slave = slaveName;
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  ::ioctl(master, TIOCSWINSZ, &size);

  std::vector<std::string> words = {path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into the strings of words, which must not change from here on. Both
  // arrays are built before the fork, so the child has only system calls left to make.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = env;
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  session->pid_ = ::fork();
  if (session->pid_ < 0) return Error(std::string("fork: ") + std::strerror(errno));
  // The child leaves through _exit, so it runs no exit handlers of the test process and flushes
  // none of its copied buffers. start() has succeeded by then: a failed setup shows only as exit
  // code 126 in end(), and a program that cannot be run as 127.
  if (session->pid_ == 0) {
    // A session of its own, whose controlling terminal is the new one.
    ::setsid();
    const int fd = ::open(slave.c_str(), O_RDWR);
    if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(126);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // When the terminal was opened as 0, 1 or 2 it is itself a standard stream and has to stay
    // open.
    if (fd > 2) ::close(fd);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return session;
}

TerminalSession::~TerminalSession() {
  // Only a started and not yet reaped program is signalled. The negative number addresses the
  // process group that the child leads since setsid().
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    int ignored = 0;
    ::waitpid(pid_, &ignored, 0);
  }
}

void TerminalSession::readAvailable(int timeoutMs) {
  pollfd p{master_.get(), POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return;
  char buffer[65536];
  // The master is non-blocking, so this loop ends once nothing is left to read, and also at the
  // end of the output or on an error.
  for (;;) {
    const ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    raw_.append(buffer, static_cast<std::size_t>(n));
  }
  // cooked_ moves only past complete pieces, so a sequence split between two reads waits in raw_,
  // and each question is answered once.
  while (cooked_ < raw_.size()) {
    const std::string_view rest = std::string_view(raw_).substr(cooked_);
    if (rest[0] != '\x1b') {
      const std::size_t plain = std::min(rest.find('\x1b'), rest.size());
      text_.append(rest.substr(0, plain));
      compact_ += compact(rest.substr(0, plain));
      cooked_ += plain;
      continue;
    }
    const std::size_t length = escapeLength(rest);
    if (length == 0) break;  // the rest of the sequence is still to come
    const std::string_view sequence = rest.substr(0, length);
    for (const auto& [question, answer] : kTerminalAnswers) {
      if (sequence == question) type(answer);
    }
    // A cursor movement often stands where a space would be read.
    if (sequence.back() != 'm') text_ += ' ';
    cooked_ += length;
  }
}

int TerminalSession::waitFor(const std::vector<std::string>& texts, int seconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    std::size_t best = std::string::npos;
    int found = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // The text that appears earliest wins, whatever its place in the list; at the same position
      // the lower index wins.
      const std::size_t at = compact_.find(compact(texts[i]), searchFrom_);
      if (at < best) {
        best = at;
        found = static_cast<int>(i);
      }
    }
    if (found >= 0) {
      searchFrom_ = best + compact(texts[static_cast<std::size_t>(found)]).size();
      return found;
    }
    // The deadline is checked after the search, so even a wait of 0 seconds finds text already
    // read. A timeout leaves searchFrom_ as it was.
    if (Clock::now() >= deadline) return -1;
    readAvailable(100);
  }
}

void TerminalSession::readFor(int milliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (Clock::now() < deadline) readAvailable(50);
}

void TerminalSession::type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t n = ::write(master_.get(), keys.data(), keys.size());
    // The terminal's input is full for now, so wait until it takes more and try the same keys
    // again.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{master_.get(), POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

RunResult TerminalSession::end(int seconds) {
  RunResult r;
  if (pid_ <= 0) return r;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  pid_t got = 0;
  while ((got = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) readAvailable(50);
  // Still running after the wait: SIGKILL cannot be caught, so the blocking waitpid below gets its
  // status.
  if (got != pid_) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  readAvailable(0);
  // What the client left in the program's session goes too.
  ::kill(-pid_, SIGKILL);
  // With no process left to signal, a second end() returns an empty result and the destructor does
  // nothing.
  pid_ = -1;
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = text_;
  return r;
}

}  // namespace velnor::support
