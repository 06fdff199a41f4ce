#pragma once
// A bare HTTP/1.1 client over a loopback socket, for tests that need to send
// exactly the bytes they choose (bad hosts, partial heads, slow clients).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// macOS has no MSG_NOSIGNAL; there the sockets set SO_NOSIGPIPE instead.
#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::support {

// A connected socket, closed on destruction. Reads give up after
// `guardSeconds` so that a server fault fails the test instead of hanging it.
class RawConnection {
 public:
  explicit RawConnection(unsigned short port, int guardSeconds = 20) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval guard{guardSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
#ifdef SO_NOSIGPIPE
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One whole reply (head and a Content-Length body), or nothing when the
  // connection ends or the guard runs out first.
  std::optional<std::string> readReply(bool headOnly = false) {
    std::size_t headEnd;
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    headEnd += 4;
    std::size_t length = 0;
    if (!headOnly) {
      std::string head = pending_.substr(0, headEnd);
      std::size_t at = head.find("\r\nContent-Length: ");
      if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 18, nullptr, 10);
    }
    while (pending_.size() < headEnd + length) {
      if (!fill()) return std::nullopt;
    }
    std::string reply = pending_.substr(0, headEnd + length);
    pending_.erase(0, headEnd + length);
    return reply;
  }

  // True when the server closed the connection (end of stream or reset) before
  // the guard ran out; what it sent until then is appended to `rest`.
  bool closedByServer(std::string* rest = nullptr) {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;  // the guard ran out
        break;                                                      // reset
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    if (rest != nullptr) *rest = pending_;
    return true;
  }

 private:
  bool fill() {
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string pending_;
};

// The text after the blank line of a reply.
inline std::string bodyOf(const std::string& reply) {
  std::size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

// The status line of a reply.
inline std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

}  // namespace velnor::support
