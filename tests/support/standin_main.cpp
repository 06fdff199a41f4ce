// velnor-standin: the service stand-in as a program of its own, for the
// wizard's browser test and an offline demo.
//
//   velnor-standin [--port P] [--catalogue FILE] [--preferred-models] [--key KEY]
//                  [--record FILE] [--delay MS [--slow-key KEY]] [--status N]
//                  [--location URL] [--mode serve|silent|mute]
//                  [--tail none|endless|trickle] [--tail-byte C] [--tail-interval MS]
//                  [--stats FILE] [--ready FILE] [--while FILE]
//                  [--certificate server|localhost] [--reply TEXT]
//
// Serves GET /v1/models, and a one-turn POST /v1/messages, /v1/responses and
// /v1/chat/completions for the real clients, over HTTPS on 127.0.0.1:P (default: the test build's first
// candidate port) until SIGINT or SIGTERM, then exits 0. With --record, every
// request is appended to FILE as one JSON line: method, target, headers (a list
// of name and value pairs, in order) and body. --delay holds every reply, or
// with --slow-key only the replies to that key, for MS milliseconds: a slow
// service as the user would meet it. --preferred-models adds the client table's
// preferred models to the catalogue (the default one, or FILE's), so that each
// client's setup page starts at its own default. --status, --location, --mode,
// --tail and --certificate set the StandinOptions of those names, and --reply
// the replyText of the model turns (standin_server.h).
//
// For the tests of a program that cannot run the stand-in in its own process
// (the Windows tests under wine, which start this Linux program but cannot
// signal it or read its output): --stats keeps FILE holding the counters
// "connections handshakes requests" on one line, --ready writes "listening"
// and the port (--port 0 lets the system choose one) or the reason it failed
// to FILE once it knows, and --while serves only while
// FILE exists, ending within a tenth of a second of its removal (and then
// removing the --ready file).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "base/json.h"
#include "support/standin_server.h"

namespace {

std::string recordLine(const velnor::support::StandinRequest& request) {
  using velnor::json::Value;
  Value headers = Value::array();
  for (const auto& [name, value] : request.headers) {
    headers.push(Value::array({Value::string(name), Value::string(value)}));
  }
  return velnor::json::encode(Value::object({{"method", Value::string(request.method)},
                                             {"target", Value::string(request.target)},
                                             {"headers", std::move(headers)},
                                             {"body", Value::string(request.body)}}),
                              velnor::json::Style::Compact) +
         "\n";
}

// Replaces FILE with `text` in one step, so a reader never sees half of it.
void writeWhole(const std::string& file, const std::string& text) {
  const std::string temporary = file + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(temporary.c_str(), file.c_str());
}

void writeStats(const std::string& file, const velnor::support::StandinServer& server) {
  const std::string line = std::to_string(server.connections()) + " " + std::to_string(server.handshakes()) + " " +
                           std::to_string(server.requests()) + "\n";
  static std::string last;
  if (line == last) return;
  writeWhole(file, line);
  last = line;
}

int usage(const std::string& why) {
  std::cerr << "velnor-standin: " << why << "\n"
            << "usage: velnor-standin [--port P] [--catalogue FILE] [--preferred-models] [--key KEY]"
               " [--record FILE] [--delay MS [--slow-key KEY]] [--status N] [--location URL]"
               " [--mode serve|silent|mute] [--tail none|endless|trickle] [--tail-byte C] [--tail-interval MS]"
               " [--stats FILE] [--ready FILE] [--while FILE] [--certificate server|localhost] [--reply TEXT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using velnor::support::StandinOptions;
  using velnor::support::StandinServer;

  using velnor::support::StandinMode;
  using velnor::support::StandinTail;

  int port = velnor::support::kCandidatePorts[0];
  StandinOptions options;
  std::string statsFile, readyFile, leaseFile;
  bool preferredModels = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--preferred-models") {
      preferredModels = true;
      continue;
    }
    if (i + 1 >= argc) return usage("missing value after " + arg);
    std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      long p = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || p < 0 || p > 65535) return usage("bad port " + value);
      port = static_cast<int>(p);
    } else if (arg == "--catalogue") {
      std::ifstream in(value, std::ios::binary);
      if (!in) return usage("cannot read " + value);
      std::ostringstream body;
      body << in.rdbuf();
      options.body = body.str();
    } else if (arg == "--key") {
      options.key = value;
    } else if (arg == "--record") {
      auto log = std::make_shared<std::ofstream>(value, std::ios::binary | std::ios::app);
      if (!*log) return usage("cannot write " + value);
      options.observer = [log](const velnor::support::StandinRequest& request) {
        *log << recordLine(request) << std::flush;
      };
    } else if (arg == "--delay") {
      char* end = nullptr;
      long ms = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || ms < 0 || ms > 600000) return usage("bad delay " + value);
      options.delay = std::chrono::milliseconds(ms);
    } else if (arg == "--slow-key") {
      options.slowKey = value;
    } else if (arg == "--status" || arg == "--tail-interval") {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || n < 0 || n > 600000) return usage("bad number " + value);
      if (arg == "--status") options.status = static_cast<int>(n);
      if (arg == "--tail-interval") options.tailInterval = std::chrono::milliseconds(n);
    } else if (arg == "--location") {
      options.location = value;
    } else if (arg == "--mode") {
      if (value == "serve") options.mode = StandinMode::serve;
      else if (value == "silent") options.mode = StandinMode::silent;
      else if (value == "mute") options.mode = StandinMode::mute;
      else return usage("bad mode " + value);
    } else if (arg == "--tail") {
      if (value == "none") options.tail = StandinTail::none;
      else if (value == "endless") options.tail = StandinTail::endless;
      else if (value == "trickle") options.tail = StandinTail::trickle;
      else return usage("bad tail " + value);
    } else if (arg == "--tail-byte") {
      if (value.size() != 1) return usage("bad tail byte " + value);
      options.tailByte = value[0];
    } else if (arg == "--certificate") {
      if (value != "server" && value != "localhost") return usage("bad certificate " + value);
      options.certificate = value;
    } else if (arg == "--reply") {
      options.replyText = value;
    } else if (arg == "--stats") {
      statsFile = value;
    } else if (arg == "--ready") {
      readyFile = value;
    } else if (arg == "--while") {
      leaseFile = value;
    } else {
      return usage("unknown option " + arg);
    }
  }

  if (preferredModels) {
    auto catalogue =
        velnor::support::withPreferredModels(options.body.empty() ? velnor::support::defaultCatalogue() : options.body);
    if (!catalogue.ok()) return usage("the catalogue is not a catalogue reply: " + catalogue.error().text());
    options.body = std::move(catalogue).value();
  }

  // The signals are taken by sigwait below; the server's thread inherits the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  auto server = StandinServer::start(static_cast<std::uint16_t>(port), options);
  if (!server.ok()) {
    std::cerr << "velnor-standin: " << server.error().text() << "\n";
    if (!readyFile.empty()) writeWhole(readyFile, server.error().text() + "\n");
    return 1;
  }
  port = (*server)->port();
  std::printf("listening on https://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  if (!statsFile.empty()) writeStats(statsFile, **server);
  if (!readyFile.empty()) writeWhole(readyFile, "listening " + std::to_string(port) + "\n");

  if (leaseFile.empty() && statsFile.empty()) {
    int signal = 0;
    sigwait(&stop, &signal);
  } else {
    // Watched ten times a second; a stop signal still ends the serving.
    const timespec tick{0, 100'000'000};
    for (;;) {
      if (sigtimedwait(&stop, nullptr, &tick) > 0) break;
      if (!leaseFile.empty() && ::access(leaseFile.c_str(), F_OK) != 0) break;
      if (!statsFile.empty()) writeStats(statsFile, **server);
    }
  }
  server->reset();
  if (!readyFile.empty()) ::unlink(readyFile.c_str());
  return 0;
}
