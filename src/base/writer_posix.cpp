// POSIX: the descriptor writer, with SIGPIPE held back and a full
// non-blocking pipe waited on.
#include "base/writer.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_error.h"

namespace velnor {

namespace {

// Holds SIGPIPE back while it lives. A write to a pipe or socket whose reader is
// gone raises SIGPIPE, which would end the process before the failure could be
// reported; blocked, the write fails with EPIPE instead. A SIGPIPE raised
// meanwhile is taken back before the old mask returns, unless one was already
// pending before (that one belongs to someone else and stays).
class HeldSigpipe {
 public:
  HeldSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    pendingBefore_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~HeldSigpipe() {
    sigset_t pending;
    sigemptyset(&pending);
    if (!pendingBefore_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      int taken = 0;
      ::sigwait(&pipe_, &taken);  // returns at once: the signal is pending
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldSigpipe(const HeldSigpipe&) = delete;
  HeldSigpipe& operator=(const HeldSigpipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool pendingBefore_ = false;
};

Error writeFailed(int errnum) { return Error::wrap(std::string(kOutputWriteFailed), errnoError(errnum)); }

}  // namespace

Status DescriptorWriter::write(std::string_view text) {
  using Clock = std::chrono::steady_clock;
  HeldSigpipe held;
  const Clock::time_point deadline = Clock::now() + patience_;
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return writeFailed(errno);
    // A non-blocking descriptor whose reader is behind: wait for room, up to
    // the deadline. An error or hang-up shows in the next write.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return Error(std::string(kOutputWriteFailed) + ": вывод не принимается дольше " +
                   std::to_string(patience_.count() / 1000) + " с");
    }
    pollfd room{fd_, POLLOUT, 0};
    if (::poll(&room, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return writeFailed(errno);
  }
  return {};
}

}  // namespace velnor
