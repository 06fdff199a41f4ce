// Windows: the stand-in runs as the program velnor-standin of the test build
// for this machine (VELNOR_NATIVE_STANDIN), which wine starts as a Linux
// process beside the tests. Wine hands such a process no pipe and no signal,
// so the two meet through files in a temporary folder of the test's own, named
// to it by the Linux path that wine gives for it: the options are its arguments, it says when it
// listens in a ready file, serves while a lease file exists, keeps its counters
// in a stats file and appends each request to a record file. configure()
// starts it anew with the new options; the counters and the record go on.
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/win32.h"
#include "process/command_line_quoting.h"
#include "support/standin_server.h"
#include "support/temp_home.h"

namespace velnor::support {

namespace {

using std::chrono::milliseconds;

// A file that cannot be opened reads as empty text, so stats() gives zeros while there is no stats
// file, and recorded() gives an empty list while there is no record.
std::string slurp(const std::string& path) {
  std::ifstream in(widen(path).c_str(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool exists(const std::string& path) { return ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The Linux path of `path`, as wine's own kernel32 tells it; nothing off wine.
std::optional<std::string> linuxPath(const std::string& path) {
  using Convert = char* (*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::nullopt;
  char* converted = convert(widen(path).c_str());
  if (converted == nullptr) return std::nullopt;
  // The text is copied first, because the buffer goes back to the process heap on the next line.
  std::string out(converted);
  ::HeapFree(::GetProcessHeap(), 0, converted);
  return out;
}

const char* modeWord(StandinMode mode) {
  switch (mode) {
    case StandinMode::silent:
      return "silent";
    case StandinMode::mute:
      return "mute";
    default:
      return "serve";
  }
}

const char* tailWord(StandinTail tail) {
  switch (tail) {
    case StandinTail::endless:
      return "endless";
    case StandinTail::trickle:
      return "trickle";
    default:
      return "none";
  }
}

}  // namespace

// One folder and one port serve every run. The fields connections, handshakes and requests hold
// sums that stop() fills from finished runs; the current run's numbers stay in the stats file
// until then.
struct StandinServer::Impl {
  std::uint16_t port = 0;
  StandinOptions options;
  TempDir dir;
  int runs = 0;
  // Counters of the runs before the current one.
  int connections = 0, handshakes = 0, requests = 0;

  std::string file(const char* name) const { return dir.join(name); }

  // Reads three numbers in a fixed order: "4 3 2" means 4 connections, 3 handshakes and 2
  // requests. A missing or short line leaves 0 for the numbers it lacks.
  std::vector<int> stats() const {
    std::istringstream line(slurp(file("stats")));
    std::vector<int> counts(3, 0);
    line >> counts[0] >> counts[1] >> counts[2];
    return counts;
  }

  // Turns the options into arguments, starts the process and waits until its ready file appears.
  // Options that cannot cross to another process are refused before anything starts, so a test
  // that relies on them fails with a reason.
  Status run() {
    if (options.observer) return Error("the stand-in of the Windows tests calls no observer");
    if (!options.callCompletionTool) return Error("the stand-in of the Windows tests always calls the completion tool");
    std::optional<std::string> folder = linuxPath(dir.path());
    if (!folder) return Error("no Linux path for the stand-in's folder " + dir.path() + ": not under wine?");
    // The number gives each run's catalogue a file of its own, body-1 and then body-2, so a
    // restart does not write over an earlier one. The record, stats, ready and lease files keep
    // their names from run to run.
    const std::string run = std::to_string(++runs);
    std::vector<std::string> args = {"--port",  std::to_string(port),   "--record",      *folder + "/record",
                                     "--stats", *folder + "/stats",     "--ready",       *folder + "/ready",
                                     "--while", *folder + "/lease",     "--mode",        modeWord(options.mode),
                                     "--tail",  tailWord(options.tail), "--certificate", "localhost"};
    if (options.status != 0) args.insert(args.end(), {"--status", std::to_string(options.status)});
    if (!options.body.empty()) {
      writeFile(file(("body-" + run).c_str()), options.body);
      args.insert(args.end(), {"--catalogue", *folder + "/body-" + run});
    }
    if (!options.location.empty()) args.insert(args.end(), {"--location", options.location});
    args.insert(args.end(), {"--reply", options.replyText});
    if (!options.key.empty()) args.insert(args.end(), {"--key", options.key});
    if (options.delay.count() > 0) {
      args.insert(args.end(), {"--delay", std::to_string(options.delay.count())});
      // A slow key only selects which requests are delayed, so it is sent only together with a
      // delay.
      if (!options.slowKey.empty()) args.insert(args.end(), {"--slow-key", options.slowKey});
    }
    if (options.tail != StandinTail::none) {
      args.insert(args.end(), {"--tail-byte", std::string(1, options.tailByte), "--tail-interval",
                               std::to_string(options.tailInterval.count())});
    }
    // Both steps come before the start: the process serves only while the lease exists, and a
    // ready file left by an earlier run would end the wait below at once.
    writeFile(file("lease"), "");
    ::DeleteFileW(widen(file("ready")).c_str());

    STARTUPINFOW info{};
    info.cb = sizeof info;
    // CreateProcessW may write into the command line it is given, so the line is a mutable string
    // of its own. With no program name passed separately, the program is taken from the first word
    // of this line.
    std::wstring line = widen(programCommandLine(VELNOR_NATIVE_STANDIN, args));
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &info, &process)) {
      return Error("cannot start " + std::string(VELNOR_NATIVE_STANDIN) + ": error " +
                   std::to_string(::GetLastError()));
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The process handles are closed already, so the ready file is the only sign awaited here. A
    // process that ends early is therefore noticed only when the 15 seconds are over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!exists(file("ready"))) {
      if (std::chrono::steady_clock::now() > deadline) return Error("the stand-in did not start listening");
      std::this_thread::sleep_for(milliseconds(20));
    }
    // The ready file carries either the result or the reason for a failure. "listening 47611"
    // gives port 47611, as the word and its space take ten characters; any other text becomes the
    // error.
    const std::string ready = slurp(file("ready"));
    if (!ready.starts_with("listening ")) return Error(ready);
    // A restart keeps the port the system chose the first time.
    port = static_cast<std::uint16_t>(std::stoul(ready.substr(10)));
    return {};
  }

  // Adds the run's counters to the sums, then deletes the stats file, because the public counters
  // add that file to the sums: 5 requests before a restart and 2 after it read as 7. Deleting the
  // lease tells the process to end. The wait for its ready file to go is limited to five seconds,
  // and running out of time is not reported.
  void stop() {
    const std::vector<int> counts = stats();
    connections += counts[0];
    handshakes += counts[1];
    requests += counts[2];
    ::DeleteFileW(widen(file("stats")).c_str());
    ::DeleteFileW(widen(file("lease")).c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (exists(file("ready")) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
};

Result<std::unique_ptr<StandinServer>> StandinServer::start(std::uint16_t port, StandinOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->port = port;
  impl->options = std::move(options);
  // On failure no StandinServer exists, so stop() is not called; the folder, with the lease in it,
  // is removed when impl is destroyed.
  if (Status s = impl->run(); !s) return s.error();
  // The constructor is private, which rules out std::make_unique here.
  return std::unique_ptr<StandinServer>(new StandinServer(std::move(impl)));
}

StandinServer::StandinServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StandinServer::~StandinServer() { impl_->stop(); }

std::uint16_t StandinServer::port() const { return impl_->port; }

// The host is the same name that run() passes as --certificate.
std::string StandinServer::origin() const { return "https://localhost:" + std::to_string(impl_->port); }

// The old run must be stopped before run() writes the lease again, as both use the same files. The
// port is the one learned from the first start, so origin() stays valid. With no result to return,
// a failed restart fails the test.
void StandinServer::configure(StandinOptions options) {
  impl_->stop();
  impl_->options = std::move(options);
  if (Status s = impl_->run(); !s) ADD_FAILURE() << s.error().text();
}

int StandinServer::connections() const { return impl_->connections + impl_->stats()[0]; }
int StandinServer::handshakes() const { return impl_->handshakes + impl_->stats()[1]; }
int StandinServer::requests() const { return impl_->requests + impl_->stats()[2]; }

// Reads the whole record again on each call. Each line is one JSON object whose headers are a list
// of [name, value] pairs, which keeps their order and repeated names. A line that does not parse
// is skipped, and so is a header that is not a pair.
std::vector<StandinRequest> StandinServer::recorded() const {
  std::vector<StandinRequest> out;
  std::istringstream lines(slurp(impl_->file("record")));
  for (std::string line; std::getline(lines, line);) {
    Result<json::Value> value = json::parseExact(line);
    if (!value) continue;
    StandinRequest request;
    (void)json::readString(*value, "method", request.method);
    (void)json::readString(*value, "target", request.target);
    (void)json::readString(*value, "body", request.body);
    if (const json::Value* headers = json::member(*value, "headers")) {
      for (const json::Value& header : headers->items()) {
        if (header.items().size() == 2) {
          request.headers.emplace_back(header.items()[0].text(), header.items()[1].text());
        }
      }
    }
    out.push_back(std::move(request));
  }
  return out;
}

std::vector<std::string> StandinServer::authorizations() const {
  std::vector<std::string> out;
  for (const StandinRequest& request : recorded()) {
    std::string found;
    for (const auto& [name, value] : request.headers) {
      // The search does not stop at a match, so the last of several such headers counts. A request
      // without one still adds "", which keeps the indexes equal to those of recorded().
      if (json::nameMatches(name, "Authorization")) found = value;
    }
    out.push_back(found);
  }
  return out;
}

}  // namespace velnor::support
