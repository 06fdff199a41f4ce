#pragma once
// The service's key check, base address choice and Model catalogue.

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/clients.h"

namespace velnor {

namespace http {
class Client;
}

// One catalogue entry.
struct Model {
  std::string id;
  std::string display_name;
};

// True when `key` begins with the key prefix, holds no space, tab, CR or LF, and
// is shorter than 4096 bytes.
bool keyValid(std::string_view key);

// "вставьте API-ключ Velnor, начинающийся с " + the key prefix.
std::string keyPrefixMessage();

// The first candidate, in list order, whose probe of /v1/models answered at the
// HTTP level (any status); the first candidate when none answered. Probes run
// concurrently with a 6-second limit each.
std::string resolveBase(std::span<const std::string_view> candidates);

// The cleaned catalogue of `base` for `key`: non-empty, unique ids that
// modelIdValid accepts, sorted by id.
Result<std::vector<Model>> fetchModels(std::string_view base, std::string_view key);

// The entries of `models` that suit `client`, in the order given.
std::vector<Model> clientModels(const ClientInfo& client, const std::vector<Model>& models);

// What a key gives one client: the base address that answered and the client's
// share of the catalogue.
struct ClientCatalogue {
  std::string base;
  std::string key;
  std::vector<Model> models;  // filtered for the client
};

// Turns a key (empty: the client's stored key) into a base address and the
// client's catalogue.
Result<ClientCatalogue> connectionModels(const ClientInfo& client, std::string_view key);

// --- The same steps with their parts exposed --------------------------------
// For callers that make several requests over one connection cache, and for
// tests, which shorten the time limits. The functions above use the defaults.

struct RequestLimits {
  std::chrono::milliseconds probe{6000};       // each probe of resolveBase
  std::chrono::milliseconds catalogue{20000};  // the catalogue request, body included
};

std::string resolveBase(http::Client& client, std::span<const std::string_view> candidates,
                        const RequestLimits& limits);

Result<std::vector<Model>> fetchModels(http::Client& client, std::string_view base, std::string_view key,
                                       const RequestLimits& limits);

// connectionModels over the given candidates; one connection cache serves the
// probe and the catalogue request.
Result<ClientCatalogue> connectionModels(const ClientInfo& client, std::string_view key,
                                         std::span<const std::string_view> candidates, const RequestLimits& limits);

}  // namespace velnor
