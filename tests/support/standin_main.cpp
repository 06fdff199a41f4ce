// velnor-standin: the service stand-in as a program of its own, for the
// wizard's browser test and an offline demo.
//
//   velnor-standin [--port P] [--catalogue FILE] [--preferred-models] [--key KEY]
//                  [--record FILE] [--delay MS [--slow-key KEY]]
//
// Serves GET /v1/models, and a one-turn POST /v1/messages, /v1/responses and
// /v1/chat/completions for the real clients, over HTTPS on 127.0.0.1:P (default: the test build's first
// candidate port) until SIGINT or SIGTERM, then exits 0. With --record, every
// request is appended to FILE as one JSON line: method, target, headers (a list
// of name and value pairs, in order) and body. --delay holds every reply, or
// with --slow-key only the replies to that key, for MS milliseconds: a slow
// service as the user would meet it. --preferred-models adds the client table's
// preferred models to the catalogue (the default one, or FILE's), so that each
// client's setup page starts at its own default.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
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

int usage(const std::string& why) {
  std::cerr << "velnor-standin: " << why << "\n"
            << "usage: velnor-standin [--port P] [--catalogue FILE] [--preferred-models] [--key KEY]"
               " [--record FILE] [--delay MS [--slow-key KEY]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using velnor::support::StandinOptions;
  using velnor::support::StandinServer;

  int port = velnor::support::kCandidatePorts[0];
  StandinOptions options;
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
      if (end == value.c_str() || *end != '\0' || p < 1 || p > 65535) return usage("bad port " + value);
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
    return 1;
  }
  std::printf("listening on https://127.0.0.1:%d\n", port);
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop, &signal);
  server->reset();
  return 0;
}
