// Peak resident memory of reading one hostile 4 MiB catalogue reply, in a fresh
// process per measurement: the streaming reader (catalogueFromReply) against
// decoding the whole reply as a document first and walking it (the reference).
//
// Usage: bench_catalogue_memory SHAPE METHOD
//   SHAPE:  tiny-values | repeated-entries | distinct-entries | empty-entries
//   METHOD: reader | document
// Prints: SHAPE METHOD BODY_BYTES MODELS BASELINE_KB PEAK_KB
// BASELINE_KB is the resident memory with the reply built, before reading it;
// PEAK_KB is the highest resident memory while reading it (Linux: VmHWM, reset
// through /proc/self/clear_refs before the read).

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "service/catalogue_reply.h"

using namespace velnor;

namespace {

constexpr std::size_t kReplyLimit = 4 * 1024 * 1024;

long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// The characters a model id may hold anywhere ("-" may not begin one), so that
// the clean-up keeps every entry made of them.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._:/@+";

// A reply of just under 4 MiB made of `item` repeated inside `head` ... `foot`.
template <class Item>
std::string fill(const std::string& head, Item item, const std::string& foot) {
  std::string body = head;
  for (std::size_t i = 0;; ++i) {
    std::string next = item(i);
    if (body.size() + next.size() + 1 + foot.size() > kReplyLimit) break;
    if (i > 0) body += ',';
    body += next;
  }
  return body + foot;
}

std::string shape(const std::string& name) {
  if (name == "tiny-values") {
    return fill(R"({"data":[{"id":"m"}],"x":[)", [](std::size_t) { return std::string("0"); }, "]}");
  }
  if (name == "repeated-entries") {
    return fill(R"({"data":[)",
                [](std::size_t i) { return R"({"id":")" + std::string(1, kAlphabet[i % kAlphabet.size()]) + R"("})"; },
                "]}");
  }
  if (name == "distinct-entries") {
    return fill(R"({"data":[)",
                [](std::size_t i) {
                  const std::size_t n = kAlphabet.size();
                  std::string id = {kAlphabet[i % n], kAlphabet[i / n % n], kAlphabet[i / (n * n) % n]};
                  return R"({"id":")" + id + R"("})";
                },
                "]}");
  }
  if (name == "empty-entries") return fill(R"({"data":[)", [](std::size_t) { return std::string("{}"); }, "]}");
  return {};
}

// The reply decoded as a whole document, then walked into the list.
std::size_t readAsDocument(const std::string& body) {
  Result<json::Value> reply = json::parseFirst(body);
  if (!reply.ok()) return 0;
  std::vector<Model> models;
  const json::Value* data = json::member(*reply, "data");
  if (data == nullptr || !data->isArray()) return 0;
  for (const json::Value& item : data->items()) {
    Model m;
    if (!json::readString(item, "id", m.id).ok() || !json::readString(item, "display_name", m.display_name).ok()) {
      return 0;
    }
    models.push_back(std::move(m));
  }
  return models.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SHAPE reader|document\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1], method = argv[2];
  const std::string body = shape(name);
  if (body.empty() || (method != "reader" && method != "document")) {
    std::fprintf(stderr, "unknown shape or method\n");
    return 2;
  }
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long baseline = statusKb("VmRSS:");

  std::size_t models = 0;
  if (method == "reader") {
    Result<std::vector<Model>> list = catalogueFromReply(body);
    models = list.ok() ? list->size() : 0;
  } else {
    models = readAsDocument(body);
  }
  std::printf("%s %s %zu %zu %ld %ld\n", name.c_str(), method.c_str(), body.size(), models, baseline,
              statusKb("VmHWM:"));
  return 0;
}
