#pragma once
// Reading the service's catalogue reply: its entries go straight into the model
// list as the reply is decoded, so a reply never costs more memory than the
// list it yields (no document of the whole reply is built).

#include <string_view>
#include <vector>

#include "base/error.h"
#include "service/catalogue.h"

namespace velnor {

// Decodes a catalogue reply body (the first JSON value in it) and cleans it:
// entries whose id modelIdValid (store/model_id.h) refuses, an empty or missing
// one included, are dropped, repeated ids keep their first entry, the rest is
// sorted by id. Fails with "неверный ответ каталога" when the body is not a
// catalogue reply, and with "этому ключу не доступно ни одной модели" when
// nothing is left.
//
// The reply is read leniently: member names match regardless of letter case
// (of repeated members the last one counts), unknown members are ignored, and
// a missing or null `data`, `id` or `display_name` reads as empty.
Result<std::vector<Model>> catalogueFromReply(std::string_view body);

}  // namespace velnor
