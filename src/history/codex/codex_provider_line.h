#pragma once
// Which rollout lines name the model provider that the copy switches: a
// session meta record whose payload's model_provider is "openai", and a
// thread_settings_applied event whose thread_settings' model_provider_id is
// "openai". The line is read by the program's JSON reader with its lenient
// rules (member names in any ASCII case, the last of several members wins, a
// missing member or null reads as empty, a member of the wrong type makes the
// line none of the two), streamed, so that only the few members looked at are
// kept.

#include <string_view>

namespace velnor {

enum class CodexProviderLine { Other, SessionMeta, ThreadSettings };

// What `line` (one whole line; its line end counts as white space) is: Other
// for anything that is not one JSON object, or not one of the two records.
CodexProviderLine codexProviderLine(std::string_view line);

}  // namespace velnor
