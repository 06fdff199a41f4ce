#pragma once
// The managed Continue profile ~/.continue/config.yaml and its backups.
//
// Three files take part: the profile itself; ~/.velnor/continue/original.yaml, the
// user's profile as it was before the first managed write (empty when there was
// none); and ~/.velnor/continue/generated.yaml, a byte-for-byte copy of the managed
// profile last written, whose existence marks the managed state. A profile that no
// longer equals generated.yaml was edited by hand and is never overwritten,
// restored over or removed.

#include <string>
#include <string_view>

#include "base/error.h"
#include "store/state_dir.h"

namespace velnor {

// The text of a YAML double-quoted scalar holding `text`: \" and \\; \a \b \f \n
// \r \t \v; other bytes below 0x20, 0x7F and bytes that are not part of valid
// UTF-8 as \x and two lower-case hex digits; non-printable characters (see
// continue_profile.cpp) as \uXXXX, or \UXXXXXXXX above U+FFFF; everything else as
// itself.
std::string yamlQuote(std::string_view text);

// The managed profile text for key, model and base address (eleven lines).
std::string continueProfile(std::string_view key, std::string_view modelId, std::string_view base);

// What the Continue CLI's configuration says in place of the key: the CLI fills
// it in from the variable VELNOR_API_KEY of its environment.
inline constexpr std::string_view kContinueCliKeyReference = "${{ secrets.VELNOR_API_KEY }}";

// The managed profile's text for the Continue CLI: the same lines, except that
// the key line reads kContinueCliKeyReference, so the key stays out of the file.
std::string continueCliConfig(std::string_view modelId, std::string_view base);

// Installs the managed profile, keeping the user's own aside on the first save.
// Refuses, writing nothing, when the managed profile was edited or deleted by
// hand. The generated copy is written before the profile, so a failure at any
// write leaves either the managed profile with its copy or the user's own
// profile with its backup, from which the next save or disconnect carries on.
Status configureContinue(const StateDir& state, std::string_view key, std::string_view modelId, std::string_view base);

// Puts the user's profile back (or deletes the profile when there was none) and
// drops both backups; succeeds at once when nothing is managed, and only drops
// the backups when the user's own profile is already back in place. Refuses,
// changing nothing, when the managed profile was edited or deleted by hand.
Status restoreContinue(const StateDir& state);

}  // namespace velnor
