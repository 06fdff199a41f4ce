// The catalogue reply reader.
//
// Invariants:
// - a list is never empty, its ids are model ids (1 to 256 bytes of ASCII
//   letters, digits and ". _ - : / @ +", not beginning with "-", none of the
//   names every JavaScript object inherits; checked here by a rule written
//   apart from the program's) and strictly ascending;
// - the streaming reader gives exactly what decoding the whole document and
//   then walking it gives (the reference below);
// - reading up to where the reply's value ends gives the same result.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "fuzz_check.h"
#include "service/catalogue_reply.h"
#include "base/json_raw.h"

using namespace velnor;

namespace {

const char* const kBadReply = "неверный ответ каталога";
const char* const kNoModels = "этому ключу не доступно ни одной модели";

bool usableId(std::string_view id) {
  static constexpr std::string_view kAllowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-:/@+";
  // Object.getOwnPropertyNames(Object.prototype), as a JavaScript engine lists them.
  static constexpr std::string_view kObjectMembers[] = {
      "constructor",      "__defineGetter__", "__defineSetter__", "hasOwnProperty",
      "__lookupGetter__", "__lookupSetter__", "isPrototypeOf",    "propertyIsEnumerable",
      "toString",         "valueOf",          "__proto__",        "toLocaleString"};
  if (std::find(std::begin(kObjectMembers), std::end(kObjectMembers), id) != std::end(kObjectMembers)) return false;
  return !id.empty() && id.size() <= 256 && id[0] != '-' && id.find_first_not_of(kAllowed) == std::string_view::npos;
}

// The reply read as a whole document with the lenient member helpers.
Result<std::vector<Model>> reference(std::string_view body) {
  auto reply = json::parseFirst(body);
  if (!reply.ok() || !json::requireObject(*reply).ok()) return Error(kBadReply);
  std::vector<Model> kept;
  const json::Value* data = json::member(*reply, "data");
  if (data != nullptr && !data->isNull()) {
    if (!data->isArray()) return Error(kBadReply);
    for (const json::Value& item : data->items()) {
      Model m;
      if (!json::requireObject(item).ok() || !json::readString(item, "id", m.id).ok() ||
          !json::readString(item, "display_name", m.display_name).ok()) {
        return Error(kBadReply);
      }
      if (!usableId(m.id)) continue;
      if (std::any_of(kept.begin(), kept.end(), [&m](const Model& k) { return k.id == m.id; })) continue;
      kept.push_back(std::move(m));
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Model& a, const Model& b) { return a.id < b.id; });
  if (kept.empty()) return Error(kNoModels);
  return kept;
}

bool same(const Result<std::vector<Model>>& a, const Result<std::vector<Model>>& b) {
  if (a.ok() != b.ok()) return false;
  if (!a.ok()) return a.error().text() == b.error().text();
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if ((*a)[i].id != (*b)[i].id || (*a)[i].display_name != (*b)[i].display_name) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const Result<std::vector<Model>> got = catalogueFromReply(body);

  if (got.ok()) {
    FUZZ_CHECK(!got->empty());
    for (std::size_t i = 0; i < got->size(); ++i) {
      FUZZ_CHECK(usableId((*got)[i].id));
      if (i > 0) FUZZ_CHECK((*got)[i - 1].id < (*got)[i].id);
    }
  } else {
    FUZZ_CHECK(got.error().text() == kBadReply || got.error().text() == kNoModels);
  }
  FUZZ_CHECK(same(got, reference(body)));

  JsonValueEnd end;
  std::size_t fed = 0;
  while (fed < body.size() && !end.feed(body.substr(fed, 1))) ++fed;
  if (fed < body.size()) ++fed;
  FUZZ_CHECK(same(catalogueFromReply(body.substr(0, fed)), got));
  return 0;
}
