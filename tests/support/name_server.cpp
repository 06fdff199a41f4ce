#include "support/name_server.h"

#include <array>
#include <boost/asio.hpp>
#include <mutex>
#include <optional>
#include <thread>

namespace velnor::support {

namespace {

namespace asio = boost::asio;
using udp = boost::asio::ip::udp;

constexpr std::uint16_t kTypeA = 1;
constexpr std::size_t kHeader = 12;

std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xff));
}

struct Question {
  std::string name;  // dotted, lower-cased
  std::size_t end;   // offset just past the question's type and class
  std::uint16_t type;
};

// The first question of a query, or nothing for a packet that is not one.
std::optional<Question> firstQuestion(const std::uint8_t* packet, std::size_t size) {
  if (size < kHeader || (packet[2] & 0x80) != 0 || read16(packet + 4) == 0) return std::nullopt;
  Question q;
  std::size_t at = kHeader;
  while (at < size && packet[at] != 0) {
    const std::size_t length = packet[at];
    if (length > 63 || at + 1 + length >= size) return std::nullopt;
    if (!q.name.empty()) q.name += '.';
    for (std::size_t i = 0; i < length; ++i) {
      const char c = static_cast<char>(packet[at + 1 + i]);
      q.name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    at += 1 + length;
  }
  if (at + 5 > size) return std::nullopt;
  q.type = read16(packet + at + 1);
  q.end = at + 5;
  return q;
}

// The answer to `query`: its question echoed, and for an address query one
// record, 127.0.0.1 for five seconds; for any other type, no records.
std::string answer(const std::uint8_t* query, const Question& q) {
  std::string out(reinterpret_cast<const char*>(query), q.end);
  const bool address = q.type == kTypeA;
  out[2] = static_cast<char>(0x80 | (query[2] & 0x01));  // a response, recursion desired as asked
  out[3] = static_cast<char>(0x80);                      // recursion available, no error
  out[4] = 0;
  out[5] = 1;  // one question
  out[6] = 0;
  out[7] = address ? 1 : 0;
  for (int i = 8; i < 12; ++i) out[i] = 0;  // no authority or additional records
  if (address) {
    put16(out, 0xc00c);  // the name of the question
    put16(out, kTypeA);
    put16(out, 1);  // class IN
    put16(out, 0);
    put16(out, 5);  // time to live
    put16(out, 4);
    out += std::string("\x7f\x00\x00\x01", 4);
  }
  return out;
}

}  // namespace

struct NameServer::Impl {
  asio::io_context io;
  udp::socket socket{io};
  udp::endpoint peer;
  std::array<std::uint8_t, 1500> buffer{};
  std::string reply;
  std::thread thread;

  mutable std::mutex mu;
  std::vector<std::string> names;

  void receive() {
    socket.async_receive_from(asio::buffer(buffer), peer, [this](boost::system::error_code ec, std::size_t size) {
      if (ec == asio::error::operation_aborted) return;
      const std::optional<Question> q = ec ? std::nullopt : firstQuestion(buffer.data(), size);
      if (!q) {
        receive();
        return;
      }
      {
        std::lock_guard lock(mu);
        names.push_back(q->name);
      }
      reply = answer(buffer.data(), *q);
      socket.async_send_to(asio::buffer(reply), peer, [this](boost::system::error_code, std::size_t) { receive(); });
    });
  }
};

Result<std::unique_ptr<NameServer>> NameServer::start(std::uint16_t port) {
  auto impl = std::make_unique<Impl>();
  boost::system::error_code ec;
  const udp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  impl->socket.open(endpoint.protocol(), ec);
  if (!ec) impl->socket.bind(endpoint, ec);
  if (ec) return Error("name server: 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  impl->receive();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<NameServer>(new NameServer(std::move(impl)));
}

NameServer::NameServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NameServer::~NameServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::vector<std::string> NameServer::names() const {
  std::lock_guard lock(impl_->mu);
  return impl_->names;
}

}  // namespace velnor::support
