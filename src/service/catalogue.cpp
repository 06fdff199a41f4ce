/*
 * Turns an API key and a list of candidate base addresses into the models one client can use. The
 * steps run in a fixed order: settle on a key, check its form, probe the candidates for a base,
 * fetch the catalogue from that base, then filter it for the client. A malformed key is turned
 * away before any request is sent. The probe and the fetch share one HTTP client, while the
 * shorter overloads supply their own client or default limits.
 */
#include "service/catalogue.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/json_raw.h"
#include "base/settings.h"
#include "service/catalogue_reply.h"
#include "service/http_client.h"
#include "store/clients.h"
#include "store/connection_record.h"

namespace velnor {

namespace {

// The most of a catalogue reply that is ever held in memory.
constexpr std::size_t kReplyLimit = std::size_t{4} * 1024 * 1024;

// Later candidates are probed after this head start of the one before, so a
// healthy first address is usually the only one contacted, while dead ones
// still cost about one probe time-out in all.
constexpr std::chrono::milliseconds kProbeHeadStart{500};

constexpr std::size_t kKeyLimit = 4096;

const char* const kUnreachable = "не удалось связаться с Velnor; проверьте интернет";
const char* const kNoClientModels = "у ключа нет совместимых моделей для этого клиента";

std::string modelsAddress(std::string_view base) { return std::string(base) + "/v1/models"; }

}  // namespace

// Checks form only; whether the server accepts the key shows in the status fetchModels gets.
// Lengths 3 to 4095 pass, and whitespace is refused at the ends too, so pasted text must be
// trimmed beforehand.
bool keyValid(std::string_view key) {
  if (key.size() < 3 || key.size() >= kKeyLimit) return false;
  if (!key.starts_with(keyPrefix())) return false;
  return key.find_first_of(" \t\r\n") == std::string_view::npos;
}

std::string keyPrefixMessage() { return "вставьте API-ключ Velnor, начинающийся с " + std::string(keyPrefix()); }

// Addresses are built in candidate order, so the index from firstAnswering also picks the base.
// When none answers, the first candidate is returned, and the fetch that follows reports the
// failure. An empty list gives an empty base.
std::string resolveBase(http::Client& client, std::span<const std::string_view> candidates,
                        const RequestLimits& limits) {
  if (candidates.empty()) return std::string();
  std::vector<std::string> addresses;
  addresses.reserve(candidates.size());
  for (std::string_view c : candidates) addresses.push_back(modelsAddress(c));
  auto answered = client.firstAnswering(addresses, limits.probe, kProbeHeadStart);
  return std::string(candidates[answered.value_or(0)]);
}

std::string resolveBase(std::span<const std::string_view> candidates) {
  http::Client client;
  return resolveBase(client, candidates, RequestLimits{});
}

Result<std::vector<Model>> fetchModels(http::Client& client, std::string_view base, std::string_view key,
                                       const RequestLimits& limits) {
  if (!keyValid(key)) return Error(keyPrefixMessage());

  // Reading stops where the first JSON value ends: the decoder ignores the rest.
  JsonValueEnd valueEnd;
  http::GetOptions options;
  options.timeout = limits.catalogue;
  options.bearer = std::string(key);
  options.cap = kReplyLimit;
  options.bodyStatus = 200;
  // The callback holds valueEnd by reference and feeds it piece by piece, so valueEnd must outlive
  // the request and start fresh for each one.
  options.complete = [&valueEnd](std::string_view piece) { return valueEnd.feed(piece); };

  auto reply = client.get(modelsAddress(base), options);
  if (!reply.ok()) {
    // A bad address keeps its own error, since advice to check the internet would mislead; other
    // failures of the request share one message.
    if (reply.error().is(http::errBadAddress)) return reply.error();
    return Error(kUnreachable);
  }
  if (reply->status != 200) return Error("проверка ключа: HTTP " + std::to_string(reply->status));
  return catalogueFromReply(reply->body);
}

Result<std::vector<Model>> fetchModels(std::string_view base, std::string_view key) {
  http::Client client;
  return fetchModels(client, base, key, RequestLimits{});
}

// Matches words anywhere in the lowercased id: "GPT-Image-1" contains "image" and is dropped. Kept
// models retain their original spelling and order, and the result may be empty.
std::vector<Model> clientModels(const ClientInfo& client, const std::vector<Model>& models) {
  static constexpr std::array<std::string_view, 4> kNotForChat = {"image", "embedding", "tts", "whisper"};
  const bool claudeOnly = client.claudeModelsOnly;
  std::vector<Model> out;
  for (const Model& m : models) {
    std::string id = asciiLowered(m.id);
    bool unsuitable = std::any_of(kNotForChat.begin(), kNotForChat.end(),
                                  [&id](std::string_view word) { return id.find(word) != std::string::npos; });
    if (claudeOnly && id.find("claude") == std::string::npos) unsuitable = true;
    if (!unsuitable) out.push_back(m);
  }
  return out;
}

Result<ClientCatalogue> connectionModels(const ClientInfo& client, std::string_view key,
                                         std::span<const std::string_view> candidates, const RequestLimits& limits) {
  std::string used(key);
  if (used.empty()) {
    // The stored key needs the home directory; without one nothing can be found.
    Result<StateDir> state = StateDir::fromEnvironment();
    if (!state) return state.error();
    // A failed read is not reported here: the key stays empty, and keyValid below refuses it with
    // the prefix message.
    auto stored = readConnectionRecord(*state, client.id);
    if (stored.ok()) used = stored->key;
  }
  if (!keyValid(used)) return Error(keyPrefixMessage());

  http::Client http;  // the probe's connection carries the catalogue request
  std::string base = resolveBase(http, candidates, limits);
  auto models = fetchModels(http, base, used, limits);
  if (!models.ok()) return models.error();
  std::vector<Model> suitable = clientModels(client, *models);
  if (suitable.empty()) return Error(kNoClientModels);
  return ClientCatalogue{std::move(base), std::move(used), std::move(suitable)};
}

Result<ClientCatalogue> connectionModels(const ClientInfo& client, std::string_view key) {
  const auto& candidates = baseCandidates();
  return connectionModels(client, key, std::span<const std::string_view>(candidates), RequestLimits{});
}

}  // namespace velnor
