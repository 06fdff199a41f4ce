#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).

#include <optional>
#include <string>
#include <string_view>

namespace velnor {

std::string encodeBase64(std::string_view bytes);

// The decoded bytes, or nothing when `text` is not padded standard Base64
// (any character outside the alphabet, a wrong length or misplaced padding).
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace velnor
