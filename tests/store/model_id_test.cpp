#include "store/model_id.h"

#include <gtest/gtest.h>

#include <string>

#include "support/model_ids.h"

namespace velnor {
namespace {

TEST(ModelIdValid, AcceptsTheFormsRealServicesUse) {
  for (const std::string& id : support::realModelIds()) EXPECT_TRUE(modelIdValid(id)) << id;
  const std::string more[] = {
      "a",
      "0",
      "@cf/meta/llama-3-8b-instruct",  // a namespace that begins with "@"
      "ft:gpt-4o-mini-2024-07-18:my-org:custom:9aBc",
      "org/model+variant",
      "model-",  // a hyphen anywhere but first
      "_a.b:c/d@e+f-g",
      std::string(kModelIdLimit, 'a'),
  };
  for (const std::string& id : more) EXPECT_TRUE(modelIdValid(id)) << id.substr(0, 80);
}

TEST(ModelIdValid, RefusesWhatAClientCouldReadAsSyntax) {
  for (const support::ModelIdCase& c : support::hostileModelIds()) EXPECT_FALSE(modelIdValid(c.id)) << c.what;
  const std::string more[] = {
      "",
      "-",
      "--model",
      "a{b",
      "a}b",
      "a=b",
      "a,b",
      "a#b",
      "a!b",
      "a*b",
      "a?b",
      "a[b]",
      "a<b>",
      "a|b",
      "a&b",
      "a~b",
      "a\rb",
      "gpt\xef\xbf\xbd",  // U+FFFD, as the JSON reader reads a broken byte
  };
  for (const std::string& id : more) EXPECT_FALSE(modelIdValid(id)) << id;
}

}  // namespace
}  // namespace velnor
