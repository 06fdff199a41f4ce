#include "store/model_id.h"

#include <algorithm>

namespace velnor {

namespace {

bool allowed(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("._-:/@+").find(c) != std::string_view::npos;
}

}  // namespace

bool modelIdValid(std::string_view id) {
  if (id.empty() || id.size() > kModelIdLimit || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(), allowed);
}

}  // namespace velnor
