#pragma once
// Which rollout lines name the model provider that the copy switches: a
// session meta record whose payload's model_provider is "openai", and a
// thread_settings_applied event whose thread_settings' model_provider_id is
// "openai". The line is read as JSON with the program's lenient rules (member
// names in any ASCII case, the last of several members wins, a missing member
// or null reads as empty, a member of the wrong type makes the line none of
// the two).

#include <optional>
#include <string_view>

namespace velnor {

enum class CodexProviderLine { Other, SessionMeta, ThreadSettings };

// What `line` (one whole line; its line end counts as white space) is: Other
// for anything that is not one JSON object, or not one of the two records.
CodexProviderLine codexProviderLine(std::string_view line);

// The same answer from one pass over the bytes, without decoding into values,
// for lines that keep to plain JSON: strings without \u escapes (and, where a
// name or a looked-at text is concerned, without any escape), numbers without
// an exponent, little nesting. Nothing for any other line, which then needs
// readCodexProviderLine.
std::optional<CodexProviderLine> scanCodexProviderLine(std::string_view line);

// The answer for any line, from the whole line decoded by the JSON reader.
CodexProviderLine readCodexProviderLine(std::string_view line);

}  // namespace velnor
