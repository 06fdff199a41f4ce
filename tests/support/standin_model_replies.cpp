/*
 * Builds complete reply bodies for three model APIs as strings, from the caller's model and text
 * plus fixed ids, times and token counts. The helpers in the unnamed namespace make the JSON
 * values, and the functions after them put these in the order a client expects, either as one JSON
 * document or as a run of server-sent events. Nothing is kept between calls, so equal arguments
 * give equal bytes. The streams are built whole in memory, with no pauses between events.
 */
#include "support/standin_model_replies.h"

#include "base/json.h"

namespace velnor::support {

namespace {

using json::Value;

// Frames one server-sent event. The JSON has to stay on the single data line, hence the compact
// style, and the blank line is what tells the client that the event is over.
std::string event(std::string_view name, const Value& data) {
  std::string out = "event: ";
  out.append(name);
  out += "\ndata: ";
  out += json::encode(data, json::Style::Compact);
  out += "\n\n";
  return out;
}

Value object(std::vector<Value::Member> members) { return Value::object(std::move(members)); }
Value str(std::string_view s) { return Value::string(std::string(s)); }
Value num(std::int64_t n) { return Value::number(n); }

Value anthropicUsage(std::int64_t outputTokens) {
  return object({{"input_tokens", num(12)}, {"output_tokens", num(outputTokens)}});
}

// Serves both forms of the reply: the plain one passes the finished text block and "end_turn",
// while message_start passes empty content and a null stop reason, because nothing has been said
// at that point.
Value anthropicMessage(std::string_view model, Value content, Value stopReason, std::int64_t outputTokens) {
  return object({{"id", str("msg_standin")},
                 {"type", str("message")},
                 {"role", str("assistant")},
                 {"model", str(model)},
                 {"content", std::move(content)},
                 {"stop_reason", std::move(stopReason)},
                 {"stop_sequence", Value::null()},
                 {"usage", anthropicUsage(outputTokens)}});
}

Value textBlock(std::string_view text) { return object({{"type", str("text")}, {"text", str(text)}}); }

// The id is the one that emitPart() sends as item_id; change both together, or the part events no
// longer point at this message.
Value outputMessage(std::string_view status, Value content) {
  return object({{"id", str("msg_standin")},
                 {"type", str("message")},
                 {"status", str(status)},
                 {"role", str("assistant")},
                 {"content", std::move(content)}});
}

Value outputText(std::string_view text) {
  return object({{"type", str("output_text")}, {"text", str(text)}, {"annotations", Value::array()}});
}

Value response(std::string_view model, std::string_view status, Value output) {
  Value r = object({{"id", str("resp_standin")},
                    {"object", str("response")},
                    {"created_at", num(1700000000)},
                    {"status", str(status)},
                    {"model", str(model)},
                    {"output", std::move(output)}});
  // Usage is known only at the end, so the "in_progress" response goes out without it. The total
  // must stay the sum of the two counts: 12 + 5 = 17.
  if (status == "completed") {
    r.add("usage", object({{"input_tokens", num(12)},
                           {"input_tokens_details", object({{"cached_tokens", num(0)}})},
                           {"output_tokens", num(5)},
                           {"output_tokens_details", object({{"reasoning_tokens", num(0)}})},
                           {"total_tokens", num(17)}}));
  }
  return r;
}

}  // namespace

std::string anthropicReply(std::string_view model, std::string_view text, bool stream) {
  if (!stream) {
    return json::encode(anthropicMessage(model, Value::array({textBlock(text)}), str("end_turn"), 5),
                        json::Style::Compact);
  }
  // The order is the protocol: the message opens, its one block opens, gets its text and closes,
  // then the stop reason arrives and the message ends.
  std::string out;
  out += event("message_start", object({{"type", str("message_start")},
                                        {"message", anthropicMessage(model, Value::array(), Value::null(), 1)}}));
  // The block starts empty and the single delta brings the whole text; a client that appends
  // deltas to the start block would otherwise show the text twice.
  out += event("content_block_start",
               object({{"type", str("content_block_start")}, {"index", num(0)}, {"content_block", textBlock("")}}));
  out += event("content_block_delta", object({{"type", str("content_block_delta")},
                                              {"index", num(0)},
                                              {"delta", object({{"type", str("text_delta")}, {"text", str(text)}})}}));
  out += event("content_block_stop", object({{"type", str("content_block_stop")}, {"index", num(0)}}));
  // The stop reason and the final output count of 5 come here, replacing the null and the 1 that
  // message_start carried.
  out += event("message_delta",
               object({{"type", str("message_delta")},
                       {"delta", object({{"stop_reason", str("end_turn")}, {"stop_sequence", Value::null()}})},
                       {"usage", object({{"output_tokens", num(5)}})}}));
  out += event("message_stop", object({{"type", str("message_stop")}}));
  return out;
}

std::string responsesStream(std::string_view model, std::string_view text) {
  // Shared by reference with emit(), which raises it once per event: response.created gets 0 and
  // response.completed, the eighth event, gets 7.
  std::int64_t sequence = 0;
  std::string out;
  // Each event names its type twice, as the API does, and counts in sequence.
  auto emit = [&](std::string_view type, std::vector<Value::Member> members) {
    // Puts the two common members ahead of the caller's own, so callers list only what is
    // particular to their event.
    members.insert(members.begin(), {{"type", str(type)}, {"sequence_number", num(sequence++)}});
    out += event(type, object(std::move(members)));
  };
  // The events about the one text part of the one output message.
  auto emitPart = [&](std::string_view type, std::string_view name, Value value) {
    emit(type, {{"item_id", str("msg_standin")},
                {"output_index", num(0)},
                {"content_index", num(0)},
                {std::string(name), std::move(value)}});
  };
  // Built once and sent twice, in response.output_item.done and inside response.completed, so the
  // two copies cannot differ.
  const Value done = outputMessage("completed", Value::array({outputText(text)}));
  emit("response.created", {{"response", response(model, "in_progress", Value::array())}});
  emit("response.output_item.added",
       {{"output_index", num(0)}, {"item", outputMessage("in_progress", Value::array())}});
  // The part opens empty, one delta carries the full text, and both "done" events repeat that full
  // text rather than a remainder.
  emitPart("response.content_part.added", "part", outputText(""));
  emitPart("response.output_text.delta", "delta", str(text));
  emitPart("response.output_text.done", "text", str(text));
  emitPart("response.content_part.done", "part", outputText(text));
  emit("response.output_item.done", {{"output_index", num(0)}, {"item", done}});
  emit("response.completed", {{"response", response(model, "completed", Value::array({done}))}});
  return out;
}

std::string chatCompletionReply(std::string_view model, std::string_view text, bool stream, std::string_view tool,
                                std::string_view arguments) {
  // The same totals serve the plain completion and the last JSON chunk of the stream.
  const Value usage = object({{"prompt_tokens", num(12)}, {"completion_tokens", num(5)}, {"total_tokens", num(17)}});
  auto completion = [&](std::string_view kind, Value choices, bool withUsage) {
    Value out = object({{"id", str("chatcmpl-standin")},
                        {"object", str(kind)},
                        {"created", num(1700000000)},
                        {"model", str(model)},
                        {"choices", std::move(choices)}});
    if (withUsage) out.add("usage", usage);
    return out;
  };
  // An empty `tool` means a turn of text only, which finishes with "stop"; a named tool changes
  // the reason to "tool_calls", which tells the client to run the call.
  const std::string_view finish = tool.empty() ? "stop" : "tool_calls";
  auto toolCalls = [&](bool indexed) {
    Value call = object({{"id", str("call_standin")},
                         {"type", str("function")},
                         {"function", object({{"name", str(tool)}, {"arguments", str(arguments)}})}});
    // Only streamed calls carry an index, by which a client joins the fragments of one call; the
    // plain message lists its calls whole.
    if (indexed) call.add("index", num(0));
    return Value::array({std::move(call)});
  };
  if (!stream) {
    Value message = object({{"role", str("assistant")}, {"content", str(text)}});
    if (!tool.empty()) message.add("tool_calls", toolCalls(false));
    return json::encode(
        completion("chat.completion",
                   Value::array({object({{"index", num(0)}, {"message", message}, {"finish_reason", str(finish)}})}),
                   true),
        json::Style::Compact);
  }
  std::string out;
  // These events have a data line but no event name, so event() is not used here.
  auto chunk = [&](Value choices, bool withUsage) {
    out += "data: " +
           json::encode(completion("chat.completion.chunk", std::move(choices), withUsage), json::Style::Compact) +
           "\n\n";
  };
  chunk(Value::array({object({{"index", num(0)},
                              {"delta", object({{"role", str("assistant")}, {"content", str(text)}})},
                              {"finish_reason", Value::null()}})}),
        false);
  if (!tool.empty()) {
    chunk(Value::array({object({{"index", num(0)},
                                {"delta", object({{"tool_calls", toolCalls(true)}})},
                                {"finish_reason", Value::null()}})}),
          false);
  }
  // The finish reason travels alone with an empty delta, after the text and any tool call, so the
  // client has all the content before it learns that the turn is over.
  chunk(Value::array({object({{"index", num(0)}, {"delta", object({})}, {"finish_reason", str(finish)}})}), false);
  // The usage chunk has an empty choices list, so a client must not assume a first choice in each
  // chunk.
  chunk(Value::array(), true);
  // The end marker is not JSON and therefore bypasses chunk().
  out += "data: [DONE]\n\n";
  return out;
}

}  // namespace velnor::support
