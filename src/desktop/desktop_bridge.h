#pragma once
// `velnor desktop-bridge`: a desktop wrapper application writes one JSON request
// on standard input and reads one JSON response line on standard output.
//
// Request: {"action": "launch"|"status"|"disconnect", "client": "claude"|"codex",
// "key": "..."}, read leniently (member names in any letter case, unknown members
// ignored, missing ones empty), exactly one JSON value, at most 12288 bytes.
// Response: {"configured": bool} or {"configured": false, "error": "..."} in
// compact form and a line feed.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/writer.h"
#include "service/catalogue.h"
#include "store/clients.h"
#include "store/official_homes.h"
#include "store/state_dir.h"

namespace velnor {

struct DesktopRequest {
  std::string action;
  std::string client;
  std::string key;
};

struct DesktopResponse {
  bool configured = false;
  std::string error;  // written only when not empty
};

// The largest request read; one byte more is refused.
inline constexpr std::size_t kDesktopRequestLimit = 12288;

// Decodes a whole request. Anything but exactly one JSON object (or null) whose
// three members, where present, are texts is the error "неверный запрос
// приложения".
Result<DesktopRequest> parseDesktopRequest(std::string_view bytes);

// The response's wire form: compact JSON and one line feed.
std::string encodeDesktopResponse(const DesktopResponse& response);

// The model `launch` saves: the client's first preferred model that the filtered
// catalogue offers; else the saved model if offered; else the catalogue's first.
// `catalogue` is never empty.
std::string desktopDefaultModel(const ClientInfo& client, const std::vector<Model>& catalogue,
                                std::string_view savedModel);

// Performs one request in `state`, with the official profiles `official` for a
// launch's history import. The client word is looked up here, once. An error
// takes the place of the whole response.
Result<DesktopResponse> handleDesktopRequest(const StateDir& state, const OfficialHomes& official,
                                             const DesktopRequest& request);

// Reads one request from `in` (at most 12288 bytes, to its end) and writes its
// response to `out`. Fails, writing nothing, with "неверный запрос приложения"
// for an unreadable, oversized or malformed request; otherwise fails only when
// the response cannot be written or HOME is unset (errHomeUnset).
Status runDesktopBridge(std::FILE* in, Writer& out);

}  // namespace velnor
