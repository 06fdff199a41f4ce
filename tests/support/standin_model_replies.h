#pragma once
// The stand-in's answers on the model endpoints that the clients themselves call:
// the Anthropic Messages API (POST /v1/messages) for Claude Code, the OpenAI
// Responses API (POST /v1/responses) for Codex, and the OpenAI Chat Completions
// API (POST /v1/chat/completions) for OpenCode, Qwen Code, the Continue CLI, the
// GitHub Copilot CLI, Pi and Cline. Each answer is one finished assistant turn
// that says `text`, just enough for a client to complete a turn.

#include <string>
#include <string_view>

namespace velnor::support {

// A Messages reply for `model`: the server-sent event stream when `stream`, else
// the JSON message.
std::string anthropicReply(std::string_view model, std::string_view text, bool stream);

// A Responses event stream for `model` (Codex always asks for one).
std::string responsesStream(std::string_view model, std::string_view text);

// A Chat Completions reply for `model`: the server-sent chunks ending in
// "data: [DONE]" when `stream`, else the JSON completion. With a `tool`, the
// turn says `text` and also calls that tool with `arguments` (a JSON object's text).
std::string chatCompletionReply(std::string_view model, std::string_view text, bool stream, std::string_view tool = {},
                                std::string_view arguments = {});

}  // namespace velnor::support
