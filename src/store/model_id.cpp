#include "store/model_id.h"

#include <algorithm>
#include <array>

namespace velnor {

namespace {

bool allowed(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("._-:/@+").find(c) != std::string_view::npos;
}

// The members every plain JavaScript object inherits. OpenCode looks a model up
// by its identifier in such an object: one of these names finds the inherited
// member instead of a model, and the client fails before its first request.
constexpr std::array<std::string_view, 12> kInheritedMembers = {
    "__defineGetter__", "__defineSetter__", "__lookupGetter__",     "__lookupSetter__", "__proto__", "constructor",
    "hasOwnProperty",   "isPrototypeOf",    "propertyIsEnumerable", "toLocaleString",   "toString",  "valueOf",
};

}  // namespace

bool modelIdValid(std::string_view id) {
  if (id.empty() || id.size() > kModelIdLimit || id.front() == '-') return false;
  if (!std::all_of(id.begin(), id.end(), allowed)) return false;
  return std::find(kInheritedMembers.begin(), kInheritedMembers.end(), id) == kInheritedMembers.end();
}

}  // namespace velnor
