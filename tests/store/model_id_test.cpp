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
      "Constructor",  // a JavaScript member's name only counts in its own letter case
      "valueOf-2",    // and whole
      "org/toString",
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
      // Every member that a plain JavaScript object inherits.
      "__defineGetter__",
      "__defineSetter__",
      "__lookupGetter__",
      "__lookupSetter__",
      "__proto__",
      "constructor",
      "hasOwnProperty",
      "isPrototypeOf",
      "propertyIsEnumerable",
      "toLocaleString",
      "toString",
      "valueOf",
  };
  for (const std::string& id : more) EXPECT_FALSE(modelIdValid(id)) << id;
}

}  // namespace
}  // namespace velnor
