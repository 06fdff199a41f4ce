#pragma once
// What a model identifier may be. An identifier comes from the service's
// catalogue, is saved in a connection record and is handed to a client, which
// may read parts of it as its own syntax: an option when it begins with "-",
// a template such as {file:PATH}, {env:NAME}, ${{ secrets.NAME }} or $NAME, a
// quote that ends a value, or, whole, the name of a member that every
// JavaScript object has. Only identifiers that can carry none of that are ever
// used.

#include <cstddef>
#include <string_view>

namespace velnor {

// The longest identifier accepted, in bytes. Real identifiers, paths of a
// provider's namespace included ("accounts/fireworks/models/…", a cloud
// project's "projects/…/locations/…/models/…", a fine-tune's "ft:…:org:…"),
// stay well under 200.
inline constexpr std::size_t kModelIdLimit = 256;

// True when `id` is 1 to kModelIdLimit bytes of ASCII letters, digits and
// ". _ - : / @ +", does not begin with "-", and is not the name of a member
// that every JavaScript object inherits ("__proto__", "constructor",
// "toString" and the nine others of Object.prototype, letter case as there).
// Everything else is refused where an identifier enters: the catalogue's
// clean-up, the save, and a connection record read back for a launch or a
// desktop action.
bool modelIdValid(std::string_view id);

}  // namespace velnor
