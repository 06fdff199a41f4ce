// Reading catalogue replies straight into the model list: the lenient rules,
// the clean-up and the refusals, without the network.
#include "service/catalogue_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/model_ids.h"

namespace velnor {
namespace {

// A body of the wrong shape gives this text; a well-formed body that leaves no usable id gives
// kNoModels instead. The cases below depend on the two staying apart.
const std::string kBadReply = "неверный ответ каталога";
const std::string kNoModels = "этому ключу не доступно ни одной модели";

// Folds a result into one string, so a single comparison covers order, ids, display names and the
// error. A model "a" without a display name becomes "[a|]", and a failure starts with "error: ",
// which no list does, since a list is either empty or starts with "[".
std::string describe(const Result<std::vector<Model>>& r) {
  if (!r.ok()) return "error: " + r.error().text();
  std::string out;
  for (const Model& m : r.value()) out += "[" + m.id + "|" + m.display_name + "]";
  return out;
}

TEST(CatalogueReply, LenientRulesAndCleanUp) {
  using namespace std::string_literals;
  // The body is a std::string and the NUL cases use the s suffix, because a plain literal would be
  // cut at its first \0 and the bytes behind it would never be tested.
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  } cases[] = {
      {"duplicates keep the first display name",
       R"({"data":[{"id":"b","display_name":"B"},{"id":"a","display_name":"first"},{"id":"a","display_name":"second"}]})",
       "[a|first][b|B]"},
      {"the last of repeated data members counts", R"({"data":[{"id":"old"}],"Data":[{"id":"new"}]})", "[new|]"},
      {"a bad data member replaced by a later one", R"({"data":5,"DATA":[{"id":"a"}]})", "[a|]"},
      {"a good data member replaced by a bad one", R"({"data":[{"id":"a"}],"data":{"id":"a"}})", "error: " + kBadReply},
      {"a good data member replaced by null", R"({"data":[{"id":"a"}],"data":null})", "error: " + kNoModels},
      {"the last of repeated ids counts", R"({"data":[{"id":"a","ID":"b","display_name":"x"}]})", "[b|x]"},
      {"a bad id replaced by a later one", R"({"data":[{"id":5,"id":"a"}]})", "[a|]"},
      {"a good id replaced by a bad one", R"({"data":[{"id":"a","id":[]}]})", "error: " + kBadReply},
      {"a good id replaced by null", R"({"data":[{"id":"a","id":null},{"id":"b"}]})", "[b|]"},
      {"nested unknown members are skipped",
       R"({"meta":{"data":[{"id":"no"}]},"data":[{"x":{"id":"no"},"id":"a","y":[{"id":"no"}]}]})", "[a|]"},
      {"an entry after a bad one does not save the list", R"({"data":[[],{"id":"a"}]})", "error: " + kBadReply},
      {"a number entry", R"({"data":[1]})", "error: " + kBadReply},
      {"a boolean display name", R"({"data":[{"id":"a","display_name":false}]})", "error: " + kBadReply},
      {"top-level string", R"("data")", "error: " + kBadReply},
      {"top-level number", "7", "error: " + kBadReply},
      {"broken JSON after the list", R"({"data":[{"id":"a"}],)", "error: " + kBadReply},
      {"NUL inside the value", "{\"data\":[{\"id\":\"a\"}]\0}"s, "error: " + kBadReply},
      {"NUL after the value", "{\"data\":[{\"id\":\"a\"}]}\0x"s, "[a|]"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(catalogueFromReply(c.body)), c.want) << c.name;
}

// An entry whose id a client would read as syntax is left out like one without
// an id; the real forms around it stay, in byte order.
TEST(CatalogueReply, LeavesOutIdsThatAreNotModelIds) {
  // Real entries are slipped in between the hostile ones by index, so the list of real ids must
  // not be longer than the hostile one: a surplus id would be expected in the result without ever
  // having been sent.
  std::string body = R"({"data":[)";
  std::vector<std::string> real = support::realModelIds();
  for (std::size_t i = 0; i < support::hostileModelIds().size(); ++i) {
    const support::ModelIdCase& hostile = support::hostileModelIds()[i];
    body += R"({"id":)" + json::quote(hostile.id) + R"(,"display_name":)" + json::quote(hostile.what) + "},";
    if (i < real.size()) body += R"({"id":)" + json::quote(real[i]) + "},";
  }
  // Closes the array without a trailing comma and shows that reading goes on past the last hostile
  // entry.
  body += R"({"id":"last"}]})";
  real.push_back("last");
  // std::string compares bytes as unsigned values, which is the byte order the reply reader is
  // expected to produce.
  std::sort(real.begin(), real.end());
  std::string want;
  for (const std::string& id : real) want += "[" + id + "|]";
  EXPECT_EQ(describe(catalogueFromReply(body)), want);

  std::string hostileOnly = R"({"data":[)";
  for (const support::ModelIdCase& hostile : support::hostileModelIds()) {
    hostileOnly += R"({"id":)" + json::quote(hostile.id) + "},";
  }
  // A lone "-" is refused as well, so nothing usable is left and the result is the "no models"
  // error, not an empty list.
  hostileOnly += R"({"id":"-"}]})";
  EXPECT_EQ(describe(catalogueFromReply(hostileOnly)), "error: " + kNoModels);
}

TEST(CatalogueReply, RepeatsAcrossALongListKeepTheirFirstEntry) {
  // Long enough that the list is cleaned of repeats several times while it is read.
  std::string body = R"({"data":[)";
  // Ten rounds of 700 ids make 7000 entries. Each round sends them in descending order, so the
  // ascending result has to come from sorting. Adding 1000 keeps every number at four digits
  // (m1000 to m1699), which makes byte order equal to numeric order.
  const int kIds = 700;
  for (int round = 0; round < 10; ++round) {
    for (int i = kIds - 1; i >= 0; --i) {
      body += R"({"id":"m)" + std::to_string(1000 + i) + R"(","display_name":"r)" + std::to_string(round) + R"("},)";
    }
  }
  body += R"({"id":"m1000","display_name":"late"}]})";
  Result<std::vector<Model>> models = catalogueFromReply(body);
  ASSERT_TRUE(models.ok()) << models.error().text();
  // Has to stop the test on a mismatch, because the loop below indexes the list up to kIds.
  ASSERT_EQ(models->size(), static_cast<std::size_t>(kIds));
  for (int i = 0; i < kIds; ++i) {
    EXPECT_EQ((*models)[i].id, "m" + std::to_string(1000 + i));
    // Round 0 came first, so its name wins over rounds 1 to 9, and for m1000 also over the final
    // "late" entry.
    EXPECT_EQ((*models)[i].display_name, "r0");
  }
}

}  // namespace
}  // namespace velnor
