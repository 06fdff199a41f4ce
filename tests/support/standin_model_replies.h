#pragma once
// The stand-in's answers on the model endpoints that the clients themselves call:
// the Anthropic Messages API (POST /v1/messages) for Claude Code and the OpenAI
// Responses API (POST /v1/responses) for Codex. Each answer is one finished
// assistant turn that says `text`, just enough for a client to complete a turn.

#include <string>
#include <string_view>

namespace velnor::support {

// A Messages reply for `model`: the server-sent event stream when `stream`, else
// the JSON message.
std::string anthropicReply(std::string_view model, std::string_view text, bool stream);

// A Responses event stream for `model` (Codex always asks for one).
std::string responsesStream(std::string_view model, std::string_view text);

}  // namespace velnor::support
